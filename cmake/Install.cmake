# What `cmake --install` lays out beside bin/quarrow (cli/CMakeLists.txt),
# and the Debian package made from it (scripts/package.sh runs CPack).
include(GNUInstallDirs)

set(QUARROW_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions"
    CACHE STRING "Where the zsh completion goes (a folder on zsh's fpath)")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(share ${CMAKE_INSTALL_DATADIR})
set(hicolor ${share}/icons/hicolor)

install(FILES ${packaging}/quarrow.desktop DESTINATION ${share}/applications)
install(FILES ${packaging}/app.quarrow.quarrow.metainfo.xml DESTINATION ${share}/metainfo)

# The window's own icon art: the small sizes it embeds, larger renderings of
# the same drawing, and the drawing itself.
install(FILES ${PROJECT_SOURCE_DIR}/resources/quarrow.svg DESTINATION ${hicolor}/scalable/apps)
foreach(size 16 24 32 48)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icon-${size}.png
          DESTINATION ${hicolor}/${size}x${size}/apps RENAME quarrow.png)
endforeach()
foreach(size 64 128 256)
  install(FILES ${packaging}/icons/quarrow-${size}.png
          DESTINATION ${hicolor}/${size}x${size}/apps RENAME quarrow.png)
endforeach()

# Manual pages and the changelog are installed compressed, as man and the
# Debian policy expect; -n keeps the output the same from build to build.
find_program(QUARROW_GZIP gzip REQUIRED)
set(compressed_docs "man/quarrow.1" "man/zh_CN/quarrow.1" "doc/changelog")
set(compressed_outputs)
foreach(doc IN LISTS compressed_docs)
  set(output ${PROJECT_BINARY_DIR}/packaging/${doc}.gz)
  get_filename_component(output_dir ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${QUARROW_GZIP} ${packaging}/${doc} ${output}
    DEPENDS ${packaging}/${doc}
    VERBATIM)
  list(APPEND compressed_outputs ${output})
endforeach()
add_custom_target(quarrow_compressed_docs ALL DEPENDS ${compressed_outputs})
install(FILES ${PROJECT_BINARY_DIR}/packaging/man/quarrow.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/packaging/man/zh_CN/quarrow.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
install(FILES ${PROJECT_BINARY_DIR}/packaging/doc/changelog.gz ${packaging}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${packaging}/completions/quarrow.bash
        DESTINATION ${share}/bash-completion/completions RENAME quarrow)
install(FILES ${packaging}/completions/_quarrow DESTINATION ${QUARROW_ZSH_COMPLETION_DIR})
install(FILES ${packaging}/completions/quarrow.fish DESTINATION ${share}/fish/vendor_completions.d)

# pkexec finds the action by the executable's absolute path, which is known
# only when installing (CPack installs under its own prefix).
install(CODE "
  set(QUARROW_INSTALLED_EXE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quarrow\")
  configure_file(${packaging}/quarrow.policy ${PROJECT_BINARY_DIR}/packaging/quarrow.policy @ONLY)
  file(INSTALL ${PROJECT_BINARY_DIR}/packaging/quarrow.policy
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${share}/polkit-1/actions\")
")

# "Who is using this?" in the file managers' context menus.
install(FILES ${packaging}/file-managers/quarrow-dolphin.desktop
        DESTINATION ${share}/kio/servicemenus RENAME quarrow.desktop)
install(FILES ${packaging}/file-managers/quarrow.nemo_action DESTINATION ${share}/nemo/actions)
install(FILES ${packaging}/file-managers/quarrow_menu.py DESTINATION ${share}/nautilus-python/extensions)
install(FILES ${packaging}/file-managers/quarrow_menu.py DESTINATION ${share}/caja-python/extensions)

# The Debian package. Its Depends and Recommends are computed by
# scripts/package.sh (dpkg-shlibdeps) and handed to cpack.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarrow)
set(CPACK_PACKAGE_VENDOR "Quarrow")
set(CPACK_PACKAGE_CONTACT "Quarrow maintainers <maintainers@users.noreply.c-seed-e7394816.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show which processes hold a file, folder or mount point")
# CPack indents the lines and marks the empty one as a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Quarrow answers one question: which processes keep this file, directory or
mount point busy? A drive that refuses to unmount or a file that cannot be
replaced names its holders, with their kind, start time and program; a
holder can then be asked to close its windows or be ended.

It works on the command line, as text or as JSON for scripts, and in a
window started from the desktop or from a file manager's context menu.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkexec, xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
