# How a folder declares what it builds. Every CMakeLists.txt below src/, tests/ and bench/ is found
# by itself and sources are globbed, so adding a module or a file touches no shared list.
#
# A target is named for its folder: src/base/log is base_log, tests/standins/relay is standins_relay,
# tests/support/pipewire is support_pipewire. A folder without a CMakeLists.txt of its own belongs
# to the nearest one above it. Everywhere, QT is core or widgets and is left out for code without Qt.
#
#   zv_module([QT kind] [LINKS target...] [PROGRAM name] [TEST_QT kind] [TEST_LINKS target...] [TEST_NEEDS target...])
#       A library from the folder's sources. With PROGRAM, its main.cpp becomes bin/<name>.
#       For src/X, the files in tests/X become tests/<module>_tests; TEST_NEEDS are programs that they start.
#   zv_tests([QT kind] [LAYER layer] [LINKS target...] [NEEDS target...])
#       A test executable from a folder that mirrors no module, such as tests/e2e/engine.
#       With LAYER it counts among that layer's tests, which CI runs under the sanitizers.
#   zv_fuzzers([QT kind] [LINKS target...])
#       One libFuzzer target, fuzz/fuzz_<file>, for each source. Other presets only compile them.
#   zv_benchmarks([QT kind] [LINKS target...] [NEEDS target...])
#       One Google Benchmark program, bench/<target>, from the folder's sources; see bench/README.md.
#
# The test executables of a layer are also built by <layer>_layer_tests, such as engine_layer_tests.

# A layer links only itself and the layers before it.
set(ZV_LAYERS os engine airhushd runtime base services ui_kit session ui_screens app)
set(ZV_LAYERS_WITHOUT_QT os engine airhushd)
set(ZV_LAYERS_THAT_CALL_THE_ENGINE engine session)
# What those layers see of the engine: one library, and the headers of docs/engine.md. Every other include of an
# engine header from outside the engine stops the build.
set(ZV_ENGINE_SURFACE_LIBRARY engine_session)
set(ZV_ENGINE_SURFACE
    engine/session/engine.h
    engine/link/connect.h
    engine/link/stack_chooser.h
    engine/link/node_probe.h
    engine/host/peer_services.h
    engine/blackbox/folders.h)

function(zv_add_folders)
    list(TRANSFORM ARGN APPEND "/*CMakeLists.txt" OUTPUT_VARIABLE patterns)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${patterns})
    list(TRANSFORM lists REPLACE "/CMakeLists.txt$" "" OUTPUT_VARIABLE ZV_FOLDERS)
    foreach(folder IN LISTS ZV_FOLDERS)
        add_subdirectory("${folder}")
    endforeach()
endfunction()

function(zv_module)
    cmake_parse_arguments(arg "" "QT;PROGRAM;TEST_QT" "LINKS;TEST_LINKS;TEST_NEEDS" ${ARGN})
    _zv_folder_name(name path)
    _zv_sources(sources "${CMAKE_CURRENT_SOURCE_DIR}")
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(NOT sources MATCHES "\\.cpp")
        # A library of headers alone still needs something to compile.
        list(APPEND sources "${CMAKE_BINARY_DIR}/pch/pch_none.cpp")
    endif()

    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${arg_LINKS})
    _zv_set_up(${name} "${arg_QT}")

    if(arg_PROGRAM)
        add_executable(${name}_program main.cpp)
        set_target_properties(${name}_program PROPERTIES OUTPUT_NAME ${arg_PROGRAM})
        target_link_libraries(${name}_program PRIVATE ${name})
        _zv_set_up(${name}_program "${arg_QT}")
    endif()

    if(path MATCHES "^src/(.*)")
        set(test_folder "${PROJECT_SOURCE_DIR}/tests/${CMAKE_MATCH_1}")
        _zv_check_layering(${name} "${arg_QT}" ${arg_LINKS})
        set(checked ${sources})
        if(arg_PROGRAM)
            list(APPEND checked "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
        endif()
        _zv_check_engine_includes(${name} ${checked})
        if(ZV_TESTS)
            if(NOT arg_TEST_QT)
                set(arg_TEST_QT "${arg_QT}")
            endif()
            _zv_tests(${name} "${test_folder}" "${arg_TEST_QT}" "${name};${arg_TEST_LINKS}" "${arg_TEST_NEEDS}")
        endif()
    endif()
endfunction()

# PROCESSORS: the cores that each test keeps busy, so that a parallel run does not start more than fit.
function(zv_tests)
    cmake_parse_arguments(arg "" "QT;LAYER;PROCESSORS" "LINKS;NEEDS" ${ARGN})
    set(processors ${arg_PROCESSORS})
    _zv_folder_name(name path)
    if(arg_LAYER AND NOT name MATCHES "^${arg_LAYER}_")
        set(label_prefix ${arg_LAYER}_)
    endif()
    _zv_tests(${name} "${CMAKE_CURRENT_SOURCE_DIR}" "${arg_QT}" "${arg_LINKS}" "${arg_NEEDS}")
endfunction()

function(zv_fuzzers)
    cmake_parse_arguments(arg "" "QT" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS *.cpp)
    foreach(source IN LISTS sources)
        cmake_path(GET source STEM stem)
        if(ZV_FUZZ)
            add_executable(fuzz_${stem} "${source}")
            target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
            set_target_properties(fuzz_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
        else()
            add_library(fuzz_${stem} OBJECT "${source}")
        endif()
        target_link_libraries(fuzz_${stem} PRIVATE ${arg_LINKS})
        _zv_set_up(fuzz_${stem} "${arg_QT}")
        _zv_add_to_group(fuzzers fuzz_${stem})
    endforeach()
endfunction()

function(zv_benchmarks)
    cmake_parse_arguments(arg "" "QT" "LINKS;NEEDS" ${ARGN})
    _zv_folder_name(name path)
    _zv_sources(sources "${CMAKE_CURRENT_SOURCE_DIR}")
    add_executable(${name} ${sources})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
    target_link_libraries(${name} PRIVATE ${arg_LINKS} benchmark::benchmark_main)
    _zv_set_up(${name} "${arg_QT}")
    if(arg_NEEDS)
        add_dependencies(${name} ${arg_NEEDS})
    endif()
    _zv_add_to_group(benchmarks ${name})
endfunction()

function(_zv_folder_name name_out path_out)
    file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX REPLACE "^(src|tests)/" "" name "${path}")
    string(REPLACE "/" "_" name "${name}")
    set(${name_out} ${name} PARENT_SCOPE)
    set(${path_out} ${path} PARENT_SCOPE)
endfunction()

# The sources below `folder`, less those of the modules nested in it (or that its subfolders mirror).
function(_zv_sources out folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp" "${folder}/*.h")
    foreach(other IN LISTS ZV_FOLDERS)
        string(REPLACE "${PROJECT_SOURCE_DIR}/src/" "${PROJECT_SOURCE_DIR}/tests/" mirror "${other}")
        foreach(nested "${other}" "${mirror}")
            string(FIND "${nested}" "${folder}/" position)
            if(position EQUAL 0)
                file(GLOB_RECURSE taken "${nested}/*")
                list(REMOVE_ITEM sources ${taken} "")
            endif()
        endforeach()
    endforeach()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Include roots, Qt, moc and the precompiled header. A third argument marks a test executable.
function(_zv_set_up target kind)
    if(NOT kind)
        set(kind none)
    else()
        # Unless it reads another standard header first, moc stumbles over <coroutine> and <concepts>. The header
        # is named by its whole path: moc lists it among the dependencies as named, and a bare name, which names no
        # file, would make every build run moc and link again.
        find_file(ZV_MOC_FIRST_HEADER cstddef PATHS ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES} NO_DEFAULT_PATH REQUIRED)
        set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOGEN_PARALLEL 2
                                                   AUTOMOC_MOC_OPTIONS "--include;${ZV_MOC_FIRST_HEADER}")
    endif()
    target_link_libraries(${target} PUBLIC ${ZV_QT_${kind}})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
    string(FIND "${CMAKE_CURRENT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/src/" position)
    if(ARGN OR NOT position EQUAL 0)
        target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    endif()
    if(ARGN)
        target_compile_options(${target} PRIVATE ${ZV_TEST_OPTIMISATION_${kind}})
        target_precompile_headers(${target} REUSE_FROM pch_${kind}_test)
    else()
        target_precompile_headers(${target} REUSE_FROM pch_${kind})
    endif()
endfunction()

function(_zv_tests name folder kind links needs)
    _zv_sources(sources "${folder}")
    if(NOT sources MATCHES "\\.cpp")
        return()
    endif()
    add_executable(${name}_tests ${sources})
    set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    _zv_set_up(${name}_tests "${kind}" TEST)
    if(NOT kind)
        set(kind none)
    endif()
    target_link_libraries(${name}_tests PRIVATE test_main_${kind} ${links})
    if(needs)
        add_dependencies(${name}_tests ${needs})
    endif()
    if(NOT processors)
        set(processors 1)
    endif()
    gtest_discover_tests(${name}_tests
        TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
        PROPERTIES LABELS ${label_prefix}${name} TIMEOUT 300 PROCESSORS ${processors})
    _zv_layer_of(${label_prefix}${name} layer)
    if(layer)
        _zv_add_to_group(${layer}_layer_tests ${name}_tests)
    endif()
endfunction()

function(_zv_add_to_group group target)
    if(NOT TARGET ${group})
        add_custom_target(${group})
    endif()
    add_dependencies(${group} ${target})
endfunction()

function(_zv_layer_of target out)
    set(${out} "" PARENT_SCOPE)
    foreach(layer IN LISTS ZV_LAYERS)
        if(target MATCHES "^${layer}(_|$)")
            set(${out} ${layer} PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

function(_zv_check_layering name kind)
    _zv_layer_of(${name} layer)
    list(FIND ZV_LAYERS "${layer}" rank)
    if(kind AND layer IN_LIST ZV_LAYERS_WITHOUT_QT)
        message(SEND_ERROR "${name} may not use Qt")
    endif()
    foreach(link IN LISTS ARGN)
        _zv_layer_of(${link} link_layer)
        list(FIND ZV_LAYERS "${link_layer}" link_rank)
        if(link_rank GREATER rank OR link MATCHES "^(support|standins)_"
           OR (link_layer STREQUAL "engine" AND NOT layer IN_LIST ZV_LAYERS_THAT_CALL_THE_ENGINE))
            message(SEND_ERROR "${name} may not link ${link}: see the layers in docs/architecture.md")
        elseif(link_layer STREQUAL "engine" AND NOT layer STREQUAL "engine"
               AND NOT link STREQUAL ZV_ENGINE_SURFACE_LIBRARY)
            message(SEND_ERROR "${name} may not link ${link}: only ${ZV_ENGINE_SURFACE_LIBRARY}, see docs/engine.md")
        endif()
    endforeach()
endfunction()

# Outside the engine, the includes of engine headers are checked whenever a source changes, since a header reached
# without a link of its own would pass the link rule above.
function(_zv_check_engine_includes name)
    _zv_layer_of(${name} layer)
    if(layer STREQUAL "engine")
        return()
    endif()
    set(allowed "")
    if(layer IN_LIST ZV_LAYERS_THAT_CALL_THE_ENGINE)
        set(allowed ${ZV_ENGINE_SURFACE})
    endif()
    string(REPLACE ";" "|" sources "${ARGN}")
    string(REPLACE ";" "|" allowed "${allowed}")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}_engine_includes.stamp")
    set(script "${PROJECT_SOURCE_DIR}/cmake/engine_surface.cmake")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" "-DSOURCES=${sources}" "-DALLOWED=${allowed}" -DMODULE=${name}
                "-DSTAMP=${stamp}" -P "${script}"
        DEPENDS ${ARGN} "${script}" VERBATIM)
    target_sources(${name} PRIVATE "${stamp}")
endfunction()
