# One precompiled header for each kind of module (none, core, widgets: how much of Qt it uses),
# and one more for that kind's tests. They hold only third-party headers.

set(ZV_QT_none "")
set(ZV_QT_core Qt6::Core nlohmann_json::nlohmann_json)
set(ZV_QT_widgets Qt6::Widgets nlohmann_json::nlohmann_json)

# Optimising test code costs far more time than it saves; only the engine's tests crunch samples.
set(ZV_TEST_OPTIMISATION_none -O1)
set(ZV_TEST_OPTIMISATION_core -O0)
set(ZV_TEST_OPTIMISATION_widgets -O0)

# CMake also names the header's source, by an absolute path that ccache cannot make relative.
set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -include-pch -Xclang <PCH_FILE>)

file(GLOB pch_headers "${PROJECT_SOURCE_DIR}/cmake/pch/*.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pch_headers})
set(pch_identity "${CMAKE_CXX_COMPILER_VERSION} ${Qt6_VERSION} ${nlohmann_json_VERSION}")
foreach(header IN LISTS pch_headers)
    file(SHA256 "${header}" digest)
    string(APPEND pch_identity " ${digest}")
endforeach()

function(zv_precompiled_header name kind)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/pch/${name}.cpp" CONTENT "")
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${CMAKE_BINARY_DIR}/pch/${name}.cpp")
    target_link_libraries(${name} PRIVATE ${ZV_QT_${kind}})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake")
    list(TRANSFORM ARGN REPLACE "(.+)" "<pch/\\1>")
    target_precompile_headers(${name} PRIVATE ${ARGN})
    # The compiled header names its checkout, so it is never cached. What uses it is cached
    # under the checksum beside it, which is the same in every checkout.
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "")
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.pch.sum"
         CONTENT "${name} ${pch_identity}")
endfunction()

foreach(kind none core widgets)
    zv_precompiled_header(pch_${kind} ${kind} ${kind}.h)
    if(ZV_TESTS)
        zv_precompiled_header(pch_${kind}_test ${kind} ${kind}.h test.h)
        target_compile_options(pch_${kind}_test PRIVATE ${ZV_TEST_OPTIMISATION_${kind}})
        target_link_libraries(pch_${kind}_test PRIVATE GTest::gmock GTest::gtest)
    endif()
endforeach()
