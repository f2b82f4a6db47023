# The Windows programs' resources: version information, a manifest (UTF-8 as the code page,
# per-monitor DPI awareness), the game's icon, and the GUI subsystem for the game.
include(ExternalProject)

ExternalProject_Add(vornik-host-tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/windows/host
    BINARY_DIR ${PROJECT_BINARY_DIR}/host-tools
    CMAKE_ARGS -DVORNIK_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${PROJECT_BINARY_DIR}/host-tools/make-icon)

set(vornikIco ${PROJECT_BINARY_DIR}/windows/vornik.ico)
add_custom_command(
    OUTPUT ${vornikIco}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/windows
    COMMAND ${PROJECT_BINARY_DIR}/host-tools/make-icon --ico ${vornikIco} 16 24 32 48 64 128 256
    DEPENDS vornik-host-tools ${PROJECT_SOURCE_DIR}/tools/make-icon.cpp ${PROJECT_SOURCE_DIR}/gfx/GameIcon.h
    VERBATIM)
add_custom_target(vornik-ico DEPENDS ${vornikIco})

# vornik_windows_program(TARGET DESCRIPTION [ICON]): the resource script of one program.
function(vornik_windows_program target description)
    set(VORNIK_PROGRAM ${target})
    set(VORNIK_DESCRIPTION ${description})
    set(VORNIK_ICON_LINE "")
    if(ARGN STREQUAL "ICON")
        set(VORNIK_ICON_LINE "1 ICON \"${vornikIco}\"")
    endif()
    set(rc ${PROJECT_BINARY_DIR}/windows/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in ${rc} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest.in
                   ${PROJECT_BINARY_DIR}/windows/${target}.manifest @ONLY)
    target_sources(${target} PRIVATE ${rc})
    if(ARGN STREQUAL "ICON")
        add_dependencies(${target} vornik-ico)
        set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${vornikIco})
    endif()
endfunction()

vornik_windows_program(vornik "VORNIK, a puzzle game to the beat of its music" ICON)
vornik_windows_program(vornik-patch "VORNIK's patch tool")
vornik_windows_program(vornik-scored "VORNIK's highscore service")
# No console window for the game; the tools stay console programs.
set_target_properties(vornik PROPERTIES WIN32_EXECUTABLE ON)
