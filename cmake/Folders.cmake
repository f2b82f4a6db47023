# Folder lists that fail loudly: a folder skipped for want of its CMakeLists.txt, or never listed,
# would drop its code or its tests from the build without a word while every test still passes.

# vornik_add_folders(FOLDER... [IF_PRESENT FOLDER...]): adds each listed folder of the current
# source folder. A listed folder must exist, unless it follows IF_PRESENT (a folder that is on its
# way); one that holds sources (*.cpp, *.c, at any depth) must have a CMakeLists.txt. A folder of
# headers only has nothing to build and is passed over.
function(vornik_add_folders)
    cmake_parse_arguments(arg "" "" "IF_PRESENT" ${ARGN})
    foreach(dir ${arg_UNPARSED_ARGUMENTS} ${arg_IF_PRESENT})
        set(path ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
        if(NOT IS_DIRECTORY ${path})
            if(dir IN_LIST arg_IF_PRESENT)
                continue()
            endif()
            message(FATAL_ERROR "${path} is listed in ${CMAKE_CURRENT_LIST_FILE} but does not exist")
        endif()
        if(EXISTS ${path}/CMakeLists.txt)
            add_subdirectory(${dir})
        else()
            file(GLOB_RECURSE sources ${path}/*.cpp ${path}/*.c)
            if(sources)
                message(FATAL_ERROR "${path} holds sources but no CMakeLists.txt")
            endif()
        endif()
    endforeach()
endfunction()

# vornik_require_listed(FOLDER...): every subfolder of the current source folder that holds
# sources must be one of FOLDER.
function(vornik_require_listed)
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(child ${children})
        get_filename_component(name ${child} NAME)
        if(IS_DIRECTORY ${child} AND NOT name IN_LIST ARGN)
            file(GLOB_RECURSE sources ${child}/*.cpp ${child}/*.c)
            if(sources)
                message(FATAL_ERROR
                    "${child} holds sources but is not listed in ${CMAKE_CURRENT_LIST_FILE}")
            endif()
        endif()
    endforeach()
endfunction()
