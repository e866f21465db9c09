# The install layout and the Debian package (scripts/package.sh): the programs in bin/, the reader process in
# lib/tallyport/, the program data in share/tallyport/data/ (ProgramDataDir finds it there), the desktop entry,
# the icons in the hicolor theme, manual pages made from the programs' --help, the copyright file.

set(TP_MAN_SECTION_DIR "share/man/man1")
set(TP_DOC_DIR "share/doc/tallyport")

# Relocations resolved at start and made read-only (full RELRO), as Debian builds its programs.
foreach(program tallyport tallyport-run tallyport-export tallyport-reader)
    target_link_options(${program} PRIVATE "LINKER:-z,relro,-z,now")
endforeach()

install(TARGETS tallyport tallyport-run tallyport-export RUNTIME DESTINATION bin)
install(TARGETS tallyport-reader RUNTIME DESTINATION lib/tallyport)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/data/udl_import" "${PROJECT_SOURCE_DIR}/data/demo"
        DESTINATION share/tallyport/data)
install(FILES "${PROJECT_SOURCE_DIR}/data/tallyport.desktop" DESTINATION share/applications)
foreach(size 16x16 22x22 32x32)
    install(FILES "${PROJECT_SOURCE_DIR}/data/icons/${size}/tallyport.png"
            DESTINATION "share/icons/hicolor/${size}/apps")
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/data/icons/scalable/tallyport.svg" DESTINATION share/icons/hicolor/scalable/apps)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${PROJECT_SOURCE_DIR}/docs/scheduling.md"
        DESTINATION "${TP_DOC_DIR}")

# Debian wants the changelog of a native package compressed beside the copyright file; its version is
# the project's.
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in" "${CMAKE_BINARY_DIR}/package/changelog" @ONLY)
set(TP_CHANGELOG "${CMAKE_BINARY_DIR}/package/changelog.gz")
add_custom_command(OUTPUT "${TP_CHANGELOG}"
    COMMAND gzip -9n -f -k "${CMAKE_BINARY_DIR}/package/changelog"
    DEPENDS "${CMAKE_BINARY_DIR}/package/changelog"
    VERBATIM)

# Manual pages: the programs' --help and --version through help2man, with the hand-written sections of
# docs/man/ (configurations, exit status, signals, environment, files). Made only where help2man is installed.
find_program(HELP2MAN_PROGRAM help2man)
set(TP_PACKAGE_FILES "${TP_CHANGELOG}")
if(HELP2MAN_PROGRAM)
    set(TP_MAN_NAMES
        "tallyport|load tables, workbooks and text files into a database table"
        "tallyport-run|run a Tallyport configuration without a window"
        "tallyport-export|write a table or query of a connection to a text, SYLK or xlsx file")
    foreach(entry IN LISTS TP_MAN_NAMES)
        string(REPLACE "|" ";" parts "${entry}")
        list(GET parts 0 program)
        list(GET parts 1 summary)
        if(program STREQUAL "tallyport-export")
            set(include "${PROJECT_SOURCE_DIR}/docs/man/tallyport-export.h2m")
        else()
            set(include "${PROJECT_SOURCE_DIR}/docs/man/programs.h2m")
        endif()
        set(page "${CMAKE_BINARY_DIR}/man/${program}.1")
        add_custom_command(OUTPUT "${page}.gz"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
            COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                    "${HELP2MAN_PROGRAM}" --no-info --section=1 --name=${summary} --include=${include}
                    --output=${page} "$<TARGET_FILE:${program}>"
            COMMAND gzip -9n -f "${page}"
            DEPENDS ${program} "${include}"
            VERBATIM)
        list(APPEND TP_PACKAGE_FILES "${page}.gz")
        install(FILES "${page}.gz" DESTINATION "${TP_MAN_SECTION_DIR}")
    endforeach()
endif()
add_custom_target(tallyport-package-files ALL DEPENDS ${TP_PACKAGE_FILES})
install(FILES "${TP_CHANGELOG}" DESTINATION "${TP_DOC_DIR}")

set(CPACK_PACKAGE_NAME "tallyport")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Tallyport developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "load tables, workbooks and text files into a database table")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tallyport loads the rows of a source table (an xls/xlsx workbook, a csv/txt\n"
    "file, a dBase or Access file, or any table or query of a database) into a\n"
    "table of a target database, repeatably and unattended. Named configurations\n"
    "hold the target, the mapping, the type of import, SQL and scripts to run\n"
    "before and after, logging and e-mail. The package holds the window,\n"
    "tallyport-run for scheduled runs and tallyport-export.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tallyport.example.org/")
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tallyport developers <tallyport@example.org>")
endif()
# Depends is computed from the linked libraries; the Qt plugins are loaded at run time and so invisible to
# dpkg-shlibdeps: the window's platform plugin and the SQLite driver of the default database are needed,
# the drivers of the other databases are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-odbc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
