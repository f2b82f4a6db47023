# The graph writer called directly, linked with the tool's sources: it runs in the Windows tree
# too, where the rest of this folder's programs are not started.
pkg_check_modules(GVC REQUIRED IMPORTED_TARGET libgvc)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
add_executable(test_graph_writer ${CMAKE_CURRENT_LIST_DIR}/graph_windows_test.cpp)
target_link_libraries(test_graph_writer PRIVATE vornik_patch_graph PkgConfig::GVC
                                                PkgConfig::TINYXML GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_graph_writer DISCOVERY_TIMEOUT 60 PROPERTIES LABELS engine)
