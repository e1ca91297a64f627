# The Windows package: logoview.exe and logoview-png.exe with a sample logo in
# img/ beside them, where the program looks when started from its folder, a
# short text on running it, the licence and the notices of the libraries
# linked in. Always a zip; an installer too
# where makensis is installed (Start-menu entry with the program's icon, and
# an uninstaller).
install(TARGETS logoview logoview-png RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/img/logo.png DESTINATION img)
install(FILES windows-readme.txt DESTINATION . RENAME README.txt)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
# The programs carry parts of mingw-w64's runtime (its C runtime and
# winpthreads) and zlib, linked in; the runtime's licences ask every copy to
# carry their notices. Here they are as Debian's packages of them state them.
foreach(package mingw-w64-x86-64-dev libz-mingw-w64-dev)
    install(FILES /usr/share/doc/${package}/copyright DESTINATION notices RENAME ${package}.txt)
endforeach()

set(CPACK_GENERATOR ZIP)
find_program(MAKENSIS makensis)
if(MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
endif()
set(CPACK_PACKAGE_FILE_NAME logoview-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY logoview)
# The shortcut starts the program in the installation folder, so that it
# finds img/logo.png there.
set(CPACK_PACKAGE_EXECUTABLES logoview logoview)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME logoview.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/logoview.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/logoview.ico)
set(CPACK_NSIS_DISPLAY_NAME logoview)
# A 64-bit installer for the 64-bit program: into "Program Files", not
# "Program Files (x86)", and runnable where only 64-bit Windows programs run
# (Wine without its 32-bit part).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME logoview)
include(CPack)
