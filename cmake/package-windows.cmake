# The Windows packages, from a cross-build tree: `cpack` there makes
#   vesparo-<version>-win32.zip (or -win64.zip): a folder with the program, README.txt and
#     LICENSE.txt, to unpack anywhere;
#   vesparo-<version>-win32.msi (or -win64.msi): a Windows Installer package, made by Debian's
#     wixl (and msibuild, from msitools), that installs the same files per machine under
#     Program Files with a Start-menu shortcut.
# tools/check-windows-package.sh checks both under Wine.

# The program without its debugging information, stripped once when it is built: stripping
# stamps the time into the PE header, so each package stripping its own copy would make the
# zip's and the MSI's programs differ.
set(stripped ${CMAKE_BINARY_DIR}/package/vesparo.exe)
add_custom_command(OUTPUT ${stripped}
    COMMAND ${CMAKE_STRIP} --strip-all -o ${stripped} $<TARGET_FILE:vesparo>
    DEPENDS vesparo
    VERBATIM)
add_custom_target(vesparo_stripped ALL DEPENDS ${stripped})
install(PROGRAMS ${stripped} DESTINATION .)
# The texts with Windows' line ends, which every Notepad shows as lines. README.txt is the Windows
# users' own, in ASCII alone, so that any code page's Notepad reads it the same, and names only
# files the packages hold.
foreach(text win32/README.txt LICENSE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(CONFIGURE "${content}" content @ONLY)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    get_filename_component(name ${text} NAME_WE)
    file(WRITE ${CMAKE_BINARY_DIR}/package/${name}.txt "${content}")
    install(FILES ${CMAKE_BINARY_DIR}/package/${name}.txt DESTINATION .)
endforeach()

# One for both architectures: installing either replaces the other or an older version.
set(VESPARO_UPGRADE_CODE A9EA3FB6-244A-497A-B210-1BE504AA54F1)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VESPARO_PACKAGE_ARCH win64)
    set(VESPARO_PACKAGE_WIXL_ARCH x64)
    set(VESPARO_PACKAGE_WIN64 yes)
    set(VESPARO_PACKAGE_PROGRAM_FILES ProgramFiles64Folder)
    set(VESPARO_GUID_PROGRAM E73D5AB7-76D8-45B7-82AB-43280E285682)
    set(VESPARO_GUID_README B5C9BF37-D73E-4EDA-BE66-981DBB2A42E5)
    set(VESPARO_GUID_LICENCE 812372E3-2CCE-48B8-9514-60EA35AC6878)
    set(VESPARO_GUID_SHORTCUT 6B880EED-6A54-4576-8DB0-AB6E2EFC3EA2)
    set(VESPARO_GUID_DATA FCB16BA4-7BB6-4467-B83E-256995945A0D)
else()
    set(VESPARO_PACKAGE_ARCH win32)
    set(VESPARO_PACKAGE_WIXL_ARCH x86)
    set(VESPARO_PACKAGE_WIN64 no)
    set(VESPARO_PACKAGE_PROGRAM_FILES ProgramFilesFolder)
    set(VESPARO_GUID_PROGRAM 88F043B9-D438-4F3A-B1B8-AA4FB00717DB)
    set(VESPARO_GUID_README 35A9623D-3458-44E1-AD86-D20542469139)
    set(VESPARO_GUID_LICENCE E8E6679A-7784-4482-A992-7F0BC6C3883F)
    set(VESPARO_GUID_SHORTCUT 61C4D562-F0B4-4D38-BA99-CB88447CB0D6)
    set(VESPARO_GUID_DATA F799E8A2-2445-455E-B595-6C55DA7182B3)
endif()
configure_file(${PROJECT_SOURCE_DIR}/win32/vesparo.wxs.in ${CMAKE_BINARY_DIR}/package/vesparo.wxs @ONLY)

find_program(VESPARO_WIXL wixl)
find_program(VESPARO_MSIBUILD msibuild)
set(CPACK_PACKAGE_NAME vesparo)
set(CPACK_PACKAGE_VENDOR "The Vesparo developers")
set(CPACK_PACKAGE_FILE_NAME vesparo-${PROJECT_VERSION}-${VESPARO_PACKAGE_ARCH})
set(CPACK_GENERATOR ZIP)
if(VESPARO_WIXL AND VESPARO_MSIBUILD)
    list(APPEND CPACK_GENERATOR External)
else()
    message(STATUS "wixl or msibuild not found (Debian's wixl and msitools): cpack makes the zip only")
endif()
# The MSI: the External generator stages the installed files and hands them to the script.
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_REQUESTED_VERSIONS 1.0)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/package-windows-msi.cmake)
set(CPACK_VESPARO_WIXL ${VESPARO_WIXL})
set(CPACK_VESPARO_MSIBUILD ${VESPARO_MSIBUILD})
set(CPACK_VESPARO_WIXL_ARCH ${VESPARO_PACKAGE_WIXL_ARCH})
set(CPACK_VESPARO_ICON ${PROJECT_SOURCE_DIR}/win32/vesparo.ico)
set(CPACK_VESPARO_UPGRADE_CODE ${VESPARO_UPGRADE_CODE})
set(CPACK_VESPARO_WXS ${CMAKE_BINARY_DIR}/package/vesparo.wxs)
include(CPack)
