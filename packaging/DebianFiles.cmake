# Run by CPack on its staging tree before it makes the Debian package: the files Debian asks of
# every package that a plain `cmake --install` has no use for.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_GLOWRA_COPYRIGHT}" "${doc}/copyright")
# A package whose version has no Debian revision is native: its changelog is changelog.gz.
file(COPY_FILE "${CPACK_GLOWRA_CHANGELOG}" "${doc}/changelog")

# Compressed at the highest level and without a time stamp, so that the same sources give the
# same package.
file(GLOB_RECURSE manual_pages "${root}/share/man/*")
foreach(file IN LISTS manual_pages ITEMS "${doc}/changelog")
  if(NOT file MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

# Debian ships programs without symbol tables (a debugger gets them from the build tree) and
# without the compiler's notes, as its own packaging helpers strip them.
file(GLOB_RECURSE files "${root}/*")
foreach(file IN LISTS files)
  if(NOT IS_SYMLINK "${file}")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND "${CPACK_GLOWRA_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
endforeach()
