# Run by CPack's External generator (see package-windows.cmake): builds the MSI with wixl from
# the staged files, next to the zip and named like it.
set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
file(REMOVE ${msi})
# The files as the zip has them, in its top folder.
set(staged ${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME})
if(NOT IS_DIRECTORY ${staged})
    set(staged ${CPACK_TEMPORARY_DIRECTORY})
endif()
# wixl finds the files the script names beside the script; this staging is the generator's own.
file(COPY ${CPACK_VESPARO_ICON} ${CPACK_VESPARO_WXS} DESTINATION ${staged})
get_filename_component(script ${CPACK_VESPARO_WXS} NAME)
execute_process(
    COMMAND ${CPACK_VESPARO_WIXL} --arch ${CPACK_VESPARO_WIXL_ARCH} --output ${msi} ${script}
    WORKING_DIRECTORY ${staged}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS ${msi})
    message(FATAL_ERROR "wixl could not make ${msi}")
endif()
# The program's Status.lx goes with the folder the installer made for it. wixl knows no
# RemoveFile element, so the row goes into the finished package's table.
execute_process(
    COMMAND ${CPACK_VESPARO_MSIBUILD} ${msi} -q
        "INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES ('StatusFile', 'DataFolder', 'Status.lx', 'DATADIR', 2)"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "msibuild could not add the status file's removal to ${msi}")
endif()
# The other architecture's package of the same version is replaced too, not installed beside
# it: the upgrade search includes the version itself (msidbUpgradeAttributesVersionMaxInclusive),
# which wixl's MajorUpgrade leaves out.
# The attributes are part of the row's key, so the row is replaced.
execute_process(
    COMMAND ${CPACK_VESPARO_MSIBUILD} ${msi}
        -q "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'"
        -q "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) VALUES ('{${CPACK_VESPARO_UPGRADE_CODE}}', '${CPACK_PACKAGE_VERSION}', 513, 'WIX_UPGRADE_DETECTED')"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "msibuild could not make ${msi} replace a package of its own version")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
