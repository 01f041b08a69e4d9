# Run by the build of each module outside the engine (see _zv_check_engine_includes in modules.cmake): refuses an
# include of an engine header that is no part of the engine's surface, or one from a layer that does not call the
# engine at all. Writes STAMP when every include is allowed.
#
#   cmake -DSOURCES=a.cpp|b.h -DALLOWED=engine/session/engine.h|... -DMODULE=name -DSTAMP=file -P engine_surface.cmake

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" sources "${SOURCES}")
string(REPLACE "|" ";" allowed "${ALLOWED}")
set(refused "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]engine/")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
        if(NOT header IN_LIST allowed)
            string(APPEND refused "\n  ${source}: ${header}")
        endif()
    endforeach()
endforeach()
if(refused)
    if(allowed)
        string(REPLACE ";" ", " surface "${allowed}")
        set(rule "may include only the engine's surface (${surface})")
    else()
        set(rule "may include no engine header, since its layer does not call the engine")
    endif()
    message(FATAL_ERROR "${MODULE} ${rule}; see docs/engine.md:${refused}")
endif()
file(WRITE "${STAMP}" "")
