# Shared build rules for the modules of Tallyport.

option(TALLYPORT_WERROR "Treat compiler warnings as errors (CI builds with it on)" OFF)
set(TALLYPORT_WARNINGS -Wall -Wextra)
if(TALLYPORT_WERROR)
    list(APPEND TALLYPORT_WARNINGS -Werror)
endif()

# tp_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library of one module; its folder is the include root of its headers.
function(tp_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${TALLYPORT_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# tp_test(NAME SOURCES ... LIBS ...)
# One GoogleTest executable of a module, linked with the shared test main, registered with CTest.
function(tp_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${TALLYPORT_WARNINGS})
    target_link_libraries(${name} PRIVATE tp_testmain ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALLYPORT_SOURCE_DIR=${PROJECT_SOURCE_DIR};TALLYPORT_RUNTIME_DIR=${TALLYPORT_RUNTIME_DIR}")
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, in name order; folders named
# in TALLYPORT_SKIP_MODULES (a list, for partial builds while a module is being reworked) are left out.
function(tp_add_module_dirs)
    file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
    list(SORT children)
    foreach(child IN LISTS children)
        get_filename_component(dir "${child}" DIRECTORY)
        if(NOT dir IN_LIST TALLYPORT_SKIP_MODULES)
            add_subdirectory("${dir}")
        endif()
    endforeach()
endfunction()
