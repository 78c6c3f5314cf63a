# The Windows program: tarvolink.exe with its resources (icon, pictures, version, manifest), the
# animated globe beside it, tarvolink-VERSION-windows.zip for users to unpack anywhere,
# tarvolink-VERSION-setup.exe, which installs it for one user, and tarvolink-VERSION.msi, which
# installs it for every user of a computer.
set(TVL_RESOURCES ${PROJECT_SOURCE_DIR}/resources)

# Signed releases: with a certificate (.pfx) and its password file, the program, the uninstaller,
# the installer and the MSI are Authenticode-signed as they are made (packaging/windows/sign.sh).
set(TVL_SIGN_PFX "$ENV{TVL_SIGN_PFX}" CACHE FILEPATH
    "Certificate with its private key (.pfx) that signs the Windows files; empty: unsigned")
set(TVL_SIGN_PASSWORD_FILE "$ENV{TVL_SIGN_PASSWORD_FILE}" CACHE FILEPATH
    "File holding the password of TVL_SIGN_PFX")
set(TVL_SIGN_TIMESTAMP_URL "$ENV{TVL_SIGN_TIMESTAMP_URL}" CACHE STRING
    "RFC 3161 timestamp server for the signatures; empty: none")
set(TVL_SIGN ${CMAKE_COMMAND} -E env TVL_SIGN_PFX=${TVL_SIGN_PFX}
    TVL_SIGN_PASSWORD_FILE=${TVL_SIGN_PASSWORD_FILE} TVL_SIGN_TIMESTAMP_URL=${TVL_SIGN_TIMESTAMP_URL}
    bash ${PROJECT_SOURCE_DIR}/packaging/windows/sign.sh)
set(TVL_NSIS_SIGN)
if(TVL_SIGN_PFX)
  find_program(TVL_OSSLSIGNCODE osslsigncode REQUIRED)
  list(JOIN TVL_SIGN " " TVL_SIGN_COMMAND)
  set(TVL_NSIS_SIGN "-DSIGN=${TVL_SIGN_COMMAND}")
endif()
set(TVL_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/tarvolink.manifest)
configure_file(${TVL_RESOURCES}/windows/tarvolink.manifest.in ${TVL_MANIFEST} @ONLY)
configure_file(${TVL_RESOURCES}/windows/tarvolink.rc.in
               ${CMAKE_CURRENT_BINARY_DIR}/tarvolink.rc @ONLY)

add_executable(tarvolink WIN32 app/main.cpp ${CMAKE_CURRENT_BINARY_DIR}/tarvolink.rc)
target_link_libraries(tarvolink PRIVATE tvl_app tvl_toolkit_windows)
# Stripped: the symbols stay in the build's objects, the program a user downloads stays small.
target_link_options(tarvolink PRIVATE -s)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/tarvolink.rc PROPERTIES
  OBJECT_DEPENDS "${TVL_MANIFEST};${TVL_RESOURCES}/frmmain.ico;${TVL_RESOURCES}/banner.jpg;${TVL_RESOURCES}/product.jpg")
add_custom_command(TARGET tarvolink POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TVL_RESOURCES}/globe.ani
          $<TARGET_FILE_DIR:tarvolink>/globe.ani
  COMMAND ${TVL_SIGN} $<TARGET_FILE:tarvolink>)

# The texts users open in Notepad have Windows line ends.
set(TVL_README_TXT ${CMAKE_BINARY_DIR}/README.txt)
set(TVL_LICENSE_TXT ${CMAKE_BINARY_DIR}/LICENSE.txt)
file(READ ${TVL_RESOURCES}/windows/README.txt TVL_TEXT)
file(CONFIGURE OUTPUT ${TVL_README_TXT} CONTENT "${TVL_TEXT}" @ONLY NEWLINE_STYLE CRLF)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TVL_TEXT)
file(CONFIGURE OUTPUT ${TVL_LICENSE_TXT} CONTENT "${TVL_TEXT}" @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${TVL_RESOURCES}/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE)

set(TVL_ZIP ${CMAKE_BINARY_DIR}/tarvolink-${PROJECT_VERSION}-windows.zip)
set(TVL_ZIP_DIR ${CMAKE_BINARY_DIR}/zip/tarvolink)
add_custom_command(OUTPUT ${TVL_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TVL_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarvolink> ${TVL_RESOURCES}/globe.ani
          ${TVL_README_TXT} ${TVL_LICENSE_TXT} ${TVL_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ${TVL_ZIP} --format=zip tarvolink
  DEPENDS tarvolink ${TVL_RESOURCES}/globe.ani ${TVL_README_TXT} ${TVL_LICENSE_TXT}
  COMMENT "Packing ${TVL_ZIP}")
add_custom_target(tarvolink_zip ALL DEPENDS ${TVL_ZIP})

# tvl_string_constant(VARIABLE HEADER NAME): the text of the string constant NAME (narrow or wide)
# as the program's header HEADER defines it, so that what finds the program's windows from
# outside it uses the program's own names.
function(tvl_string_constant variable header name)
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/${header} line
       REGEX "${name}(\\[\\])? = L?\"[^\"]*\";")
  string(REGEX REPLACE ".*= L?\"([^\"]*)\".*" "\\1" text "${line}")
  if(text STREQUAL "" OR text STREQUAL line)
    message(FATAL_ERROR "no string constant ${name} in src/${header}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${header})
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# The installer for one user (packaging/windows/tarvolink.nsi), a 64-bit program as the one it
# installs. It asks each running copy to end through the hidden window that owns its windows,
# found by that window's class.
find_program(TVL_MAKENSIS makensis REQUIRED)
tvl_string_constant(TVL_OWNER_CLASS platform/windows/win32_widgets.h kOwnerClass)
set(TVL_SETUP ${CMAKE_BINARY_DIR}/tarvolink-${PROJECT_VERSION}-setup.exe)
set(TVL_NSI ${PROJECT_SOURCE_DIR}/packaging/windows/tarvolink.nsi)
add_custom_command(OUTPUT ${TVL_SETUP}
  COMMAND ${TVL_MAKENSIS} -V2 -WX -DVERSION=${PROJECT_VERSION}
          -DPROGRAM=$<TARGET_FILE:tarvolink> -DGLOBE=${TVL_RESOURCES}/globe.ani
          -DICON=${TVL_RESOURCES}/frmmain.ico -DLICENSE_TXT=${TVL_LICENSE_TXT}
          "-DOWNER_CLASS=${TVL_OWNER_CLASS}" -DOUTFILE=${TVL_SETUP} ${TVL_NSIS_SIGN} ${TVL_NSI}
  DEPENDS tarvolink ${TVL_NSI} ${TVL_RESOURCES}/globe.ani ${TVL_RESOURCES}/frmmain.ico
          ${TVL_LICENSE_TXT}
  COMMENT "Making the installer ${TVL_SETUP}"
  VERBATIM)
add_custom_target(tarvolink_setup ALL DEPENDS ${TVL_SETUP})

# The MSI for fleets (packaging/windows/tarvolink.wxs, made by make_msi.sh with wixl and msibuild)
# from copies of its files in a folder of their own.
find_program(TVL_WIXL wixl REQUIRED)
find_program(TVL_MSIBUILD msibuild REQUIRED)
set(TVL_MSI ${CMAKE_BINARY_DIR}/tarvolink-${PROJECT_VERSION}.msi)
set(TVL_MSI_DIR ${CMAKE_BINARY_DIR}/msi)
set(TVL_MAKE_MSI ${PROJECT_SOURCE_DIR}/packaging/windows/make_msi.sh)
add_custom_command(OUTPUT ${TVL_MSI}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TVL_MSI_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TVL_MSI_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarvolink> ${TVL_RESOURCES}/globe.ani
          ${TVL_RESOURCES}/frmmain.ico ${TVL_LICENSE_TXT} ${TVL_MSI_DIR}
  COMMAND bash ${TVL_MAKE_MSI} ${PROJECT_VERSION} ${TVL_MSI_DIR} ${TVL_MSI}
  COMMAND ${TVL_SIGN} ${TVL_MSI}
  DEPENDS tarvolink ${TVL_MAKE_MSI} ${PROJECT_SOURCE_DIR}/packaging/windows/tarvolink.wxs
          ${TVL_RESOURCES}/globe.ani ${TVL_RESOURCES}/frmmain.ico ${TVL_LICENSE_TXT}
  COMMENT "Making the MSI ${TVL_MSI}")
add_custom_target(tarvolink_msi ALL DEPENDS ${TVL_MSI})
