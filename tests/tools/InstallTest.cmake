# Installs the build tree into a staging folder as a package would (DESTDIR and a prefix) and
# checks what lands there: the three programs, runnable; the menu entry naming them; the icon in
# each size, each PNG as large as its folder says.
#   cmake -DBUILD=DIR -DSTAGE=DIR -P InstallTest.cmake
set(prefix /opt/vornik)
set(root ${STAGE}${prefix})
file(REMOVE_RECURSE ${STAGE})

execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${out}")
endif()

set(failures "")
macro(fail text)
    string(APPEND failures "${text}\n")
endmacro()

# The programs: present and runnable from where they were put.
foreach(program vornik vornik-patch vornik-scored)
    if(NOT EXISTS ${root}/bin/${program})
        fail("missing bin/${program}")
    endif()
endforeach()
execute_process(COMMAND ${root}/bin/vornik-patch builtins RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "effect0")
    fail("the installed vornik-patch does not list its patches (${status}): ${out}")
endif()
execute_process(COMMAND ${root}/bin/vornik-scored --help RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "--bind")
    fail("the installed vornik-scored does not answer --help (${status}): ${out}")
endif()
execute_process(COMMAND test -x ${root}/bin/vornik RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    fail("bin/vornik is not executable")
endif()

# The menu entry starts the installed program and shows the installed icon.
set(entry ${root}/share/applications/vornik.desktop)
if(NOT EXISTS ${entry})
    fail("missing share/applications/vornik.desktop")
else()
    file(STRINGS ${entry} lines)
    foreach(want "[Desktop Entry]" "Type=Application" "Name=VORNIK" "Exec=vornik" "Icon=vornik"
                 "Terminal=false")
        list(FIND lines "${want}" at)
        if(at LESS 0)
            fail("the menu entry lacks the line ${want}")
        endif()
    endforeach()
    file(READ ${entry} text)
    if(NOT text MATCHES "\nCategories=([^\n]*;)?Game;")
        fail("the menu entry is not in the Game category")
    endif()
endif()

foreach(size 16 24 32 48 64 128 256)
    set(icon ${root}/share/icons/hicolor/${size}x${size}/apps/vornik.png)
    if(NOT EXISTS ${icon})
        fail("missing icon ${size}x${size}")
        continue()
    endif()
    # The PNG signature, then the IHDR chunk: width and height as big-endian 32-bit numbers.
    file(READ ${icon} head LIMIT 24 HEX)
    string(SUBSTRING "${head}" 0 16 signature)
    string(SUBSTRING "${head}" 32 8 width)
    string(SUBSTRING "${head}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
        fail("icon ${size}x${size} is not a ${size} x ${size} PNG (${signature}, ${width} x ${height})")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${STAGE})
