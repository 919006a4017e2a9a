# Run by CPack once the package is built: the package again, without the postinst and postrm
# CPack writes for any shared object under /usr/lib. The plugins there are loaded by their hosts
# by path, never through the linker's cache, so the scripts did nothing but leave dpkg holding
# the package in state "rc" after `apt remove`.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/without-scripts")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}"
                    RESULT_VARIABLE unpacked)
    if(NOT unpacked EQUAL 0)
        message(FATAL_ERROR "${package}: dpkg-deb cannot unpack it")
    endif()
    file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                    RESULT_VARIABLE packed OUTPUT_QUIET)
    if(NOT packed EQUAL 0)
        message(FATAL_ERROR "${package}: dpkg-deb cannot pack it again")
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
