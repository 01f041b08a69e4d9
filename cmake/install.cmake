# What `cmake --install BUILD --prefix PREFIX` installs. The folders are fixed, since the programs find their
# resources at ../share/zolvane and the daemon serves the PerformerApp beside it.

file(READ "${PROJECT_SOURCE_DIR}/resources/info.json" info)
string(JSON application_id GET "${info}" CFBundleIdentifier)
set(daemon_unit com.vantrell.artist.airhushd)

# Installs a template that names the installed programs. The prefix is known only at install time, so the file is
# made right where it goes: installs to two prefixes at once, from the same build folder, each get their own.
# The kind (desktop, bus or systemd) says how the file's Exec line quotes. They form the component "entries", which
# an install of everything includes and which can be installed alone.
function(zv_install_configured template destination kind)
    install(CODE "
        set(ZV_APPLICATION_ID \"${application_id}\")
        set(zv_kind ${kind})
        set(zv_template \"${PROJECT_SOURCE_DIR}/${template}\")
        set(zv_destination \"${destination}\")
        include(\"${PROJECT_SOURCE_DIR}/cmake/install_configured.cmake\")" COMPONENT entries)
endfunction()

install(TARGETS app_program airhushd_program RUNTIME DESTINATION bin)
install(DIRECTORY resources/ DESTINATION share/zolvane)
install(FILES resources/icons/application.svg
    DESTINATION share/icons/hicolor/scalable/apps RENAME ${application_id}.svg)
zv_install_configured(packaging/application.desktop.in share/applications/${application_id}.desktop desktop)
# The bus starts the application by this name, for a desktop entry that is opened through it.
zv_install_configured(packaging/application.service.in share/dbus-1/services/${application_id}.service bus)

install(FILES packaging/systemd/${daemon_unit}.socket DESTINATION lib/systemd/system)
zv_install_configured(packaging/systemd/${daemon_unit}.service.in lib/systemd/system/${daemon_unit}.service systemd)
