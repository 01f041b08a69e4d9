# Makes one template that names the installed programs, at install time, where it goes. Included by the install
# code of install.cmake with zv_template, zv_destination, zv_kind and ZV_APPLICATION_ID set.
#
# Each template names a program as "@…@/PerformerApp", inside double quotes, so the prefix is written there as such
# a quoted text is read by its file's kind:
# - a desktop entry's Exec line and a bus service file (which takes the same rules): ", `, $ and \ take a backslash,
#   and then, since the line is a string value, every backslash is doubled and a line break is written \n; a desktop
#   entry also doubles %, which begins a field code there;
# - a systemd unit's ExecStart, whose program's path is not searched for variables: % is doubled, as it begins a
#   specifier there. No quoting lets systemd start a program from a path that holds a quote or a control character.
# (CMake has turned each backslash of the prefix into a slash; the rules are kept whole all the same.)

get_filename_component(zv_programs "${CMAKE_INSTALL_PREFIX}/bin" ABSOLUTE)
string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 zv_controls)

set(zv_installed "${CMAKE_INSTALL_PREFIX}/${zv_destination}")

if(zv_kind STREQUAL "desktop" OR zv_kind STREQUAL "bus")
    set(quoted "${zv_programs}")
    foreach(special "\\" "\"" "`" "$")
        string(REPLACE "${special}" "\\${special}" quoted "${quoted}")
    endforeach()
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "\n" "\\n" quoted "${quoted}")
    string(REPLACE "\r" "\\r" quoted "${quoted}")
    string(REPLACE "\t" "\\t" quoted "${quoted}")
    if(zv_kind STREQUAL "desktop")
        string(REPLACE "%" "%%" quoted "${quoted}")
    endif()
elseif(zv_programs MATCHES "[\"'${zv_controls}]")
    # systemd refuses to start a program whose path holds any of these, however it is quoted. The rest is installed,
    # and the install fails.
    message(SEND_ERROR "Not installing ${zv_installed}: systemd starts no program from a folder whose name holds "
                       "a quote or a control character, as ${zv_programs} does")
    return()
else()
    # It takes the path as it is written, but for a backslash's escapes and % that begins a specifier.
    string(REPLACE "%" "%%" quoted "${zv_programs}")
endif()
set(ZV_INSTALLED_PROGRAMS "${quoted}")

message(STATUS "Installing: $ENV{DESTDIR}${zv_installed}")
configure_file("${zv_template}" "$ENV{DESTDIR}${zv_installed}" @ONLY)
# The manifest names what is installed without DESTDIR, as for every other file.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${zv_installed}")
