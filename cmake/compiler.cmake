# Language, warnings, optimisation, sanitizers, ccache and the linker.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

if(ZV_SANITIZE)
    set(CMAKE_CXX_FLAGS_RELEASE "-O1 -gline-tables-only")
    add_compile_options(-fsanitize=${ZV_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    # At -O1 the loop vectoriser does not run, so every loop marked for it would be reported as not vectorised.
    add_compile_options(-Wno-pass-failed)
    add_link_options(-fsanitize=${ZV_SANITIZE})
else()
    set(CMAKE_CXX_FLAGS_RELEASE "-O2 -gline-tables-only -DNDEBUG")
endif()
if(ZV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_compile_options(
    -Wall -Wextra -Wnon-virtual-dtor -Wimplicit-fallthrough -Werror
    -Wno-missing-field-initializers # records are filled by name and the rest keep their defaults
    -Wno-deprecated-declarations    # libstdc++ 12 trips this itself, inside std::stable_sort
    -ffp-contract=off               # the same samples on every processor
    -fPIC -pthread
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
add_compile_definitions(QT_NO_KEYWORDS)
add_link_options(-fuse-ld=mold -pthread LINKER:--as-needed LINKER:--gc-sections)

# Paths are made relative to the checkout, so that several checkouts share one cache.
find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_PCH_EXTSUM=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE})
endif()
