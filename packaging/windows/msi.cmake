# hours-<version>-x64.msi from the zip's own files, with wixl: so the MSI
# holds exactly what the zip holds, stripped as there.
#
#   by cpack, after the zip (CPACK_POST_BUILD_SCRIPTS): the MSI beside it
#   by hand or by a test:
#     cmake -DHOURS_ZIP=hours-1.0.0-win64.zip -DHOURS_VERSION=1.0.0 \
#           -DHOURS_CUSTOM_ACTIONS=hours_msi.dll -DHOURS_MSI=out.msi \
#           [-DHOURS_WIXL=wixl] [-DHOURS_MSIBUILD=msibuild] -P msi.cmake
#     (another HOURS_VERSION makes the same programs under another
#     version, for an upgrade; the same one again, a rebuild)
#
# Then msibuild (msitools, beside wixl) writes what wixl leaves out of the
# tables:
#   ServiceInstall.ErrorControl  32769: normal, and vital (wixl drops the
#                                0x8000 of Vital="yes"), so that an install
#                                whose service cannot be created rolls back
#   File.Version, .Language      of each program, as its version resource
#                                says, so that Windows Installer compares
#                                versions and a repair keeps the same files
#   MsiLockPermissionsEx         the access lists of the programs' folder and
#                                the data folder (hours_service's own, see
#                                hours_service/access_windows.cpp)
#   RemoveFile                   hours.prom and hours.prom.tmp in METRICSDIR
#                                at the removal
#   SecureCustomProperties       DATADIR and METRICSDIR too, so that a
#                                deployment that installs with elevated
#                                rights passes them on
if(CPACK_PACKAGE_FILES)
  foreach(file ${CPACK_PACKAGE_FILES})
    if(file MATCHES "\\.zip$")
      set(HOURS_ZIP "${file}")
    endif()
  endforeach()
  set(HOURS_VERSION "${CPACK_PACKAGE_VERSION}")
  # The zip is still in cpack's own folder; it goes to the packages' folder next.
  set(HOURS_MSI "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-${HOURS_VERSION}-x64.msi")
  set(HOURS_WIXL "${CPACK_HOURS_WIXL}")
  set(HOURS_MSIBUILD "${CPACK_HOURS_MSIBUILD}")
  set(HOURS_CUSTOM_ACTIONS "${CPACK_HOURS_CUSTOM_ACTIONS}")
endif()
foreach(needed HOURS_ZIP HOURS_VERSION HOURS_MSI HOURS_CUSTOM_ACTIONS)
  if(NOT ${needed})
    message(FATAL_ERROR "msi.cmake: ${needed} is needed")
  endif()
endforeach()
if(NOT HOURS_WIXL)
  set(HOURS_WIXL wixl)
endif()
if(NOT HOURS_MSIBUILD)
  set(HOURS_MSIBUILD msibuild)
endif()

# The zip's files lie in its top folder.
string(RANDOM LENGTH 8 unique)
set(unpacked "${HOURS_MSI}.files-${unique}")
file(REMOVE_RECURSE "${unpacked}")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${HOURS_ZIP}" WORKING_DIRECTORY "${unpacked}" RESULT_VARIABLE result)
file(GLOB top LIST_DIRECTORIES true "${unpacked}/*")
list(LENGTH top count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "msi.cmake: ${HOURS_ZIP} does not unpack into one folder")
endif()

# wixl finds the sources by names relative to the folder it runs in.
# (the custom actions' DLL too, beside them: never in the zip itself).
file(GLOB programs RELATIVE "${top}" "${top}/*.exe")
file(COPY "${HOURS_CUSTOM_ACTIONS}" DESTINATION "${top}")
get_filename_component(actions "${HOURS_CUSTOM_ACTIONS}" NAME)
execute_process(COMMAND "${HOURS_WIXL}" -a x64 -D "Version=${HOURS_VERSION}" -D Programs=. -D "CustomActions=${actions}"
                        -o "${HOURS_MSI}" "${CMAKE_CURRENT_LIST_DIR}/hours.wxs"
                WORKING_DIRECTORY "${top}" RESULT_VARIABLE result ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${unpacked}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msi.cmake: wixl failed on hours.wxs:\n${errors}")
endif()

# msibuild runs one statement a query, cut at each ";": a value with one
# (an access list, a list of properties) goes in as a table (.idt, tabs
# and CR LF, as msiinfo export writes it).
function(msi_run)
  execute_process(COMMAND "${HOURS_MSIBUILD}" "${HOURS_MSI}" ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "msi.cmake: msibuild ${ARGN} failed:\n${errors}")
  endif()
endfunction()
function(msi_table name text)  # the table's lines, header included, each ended by CR LF
  file(WRITE "${unpacked}/${name}.idt" "${text}")
  msi_run(-i "${unpacked}/${name}.idt")
endfunction()
file(MAKE_DIRECTORY "${unpacked}")

# The vital bit; the upper bound of an upgrade included (wixl drops
# IncludeMaximum): 0x100 the lower bound included, 0x200 the upper.
# (Attributes is a key of the Upgrade table: the table goes in anew.)
msi_run(-q "UPDATE `ServiceInstall` SET `ErrorControl` = 32769 WHERE `ServiceInstall` = 'hours_onoff'")
function(msi_edit table pattern replacement)
  execute_process(COMMAND msiinfo export "${HOURS_MSI}" ${table} OUTPUT_VARIABLE rows RESULT_VARIABLE result)
  string(REGEX REPLACE "${pattern}" "${replacement}" edited "${rows}")
  if(NOT result EQUAL 0 OR edited STREQUAL rows)
    message(FATAL_ERROR "msi.cmake: ${pattern} is not in the ${table} table:\n${rows}")
  endif()
  file(WRITE "${unpacked}/${table}.idt" "${edited}")
  msi_run(-i "${unpacked}/${table}.idt")
endfunction()
msi_edit(Upgrade "\t256(\t[^\t]*\tWIX_UPGRADE_DETECTED)" "\t768\\1")
# The programs carry the product's version (packaging/windows/version.rc.in).
foreach(program ${programs})
  msi_run(-q "UPDATE `File` SET `Version` = '${HOURS_VERSION}.0', `Language` = '1033' WHERE `File` = '${program}'")
endforeach()

msi_edit(Property "SecureCustomProperties\t[^\r]*"
         "SecureCustomProperties\tDATADIR;METRICSDIR;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED")

# (One string each, never a CMake list: the access list holds ";".)
set(list "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)")
msi_table(MsiLockPermissionsEx "MsiLockPermissionsEx\tLockObject\tTable\tSDDL\tCondition\r\n\
s72\ts72\ts32\ts0\tS255\r\nMsiLockPermissionsEx\tMsiLockPermissionsEx\r\n\
ProgramsFolder\tINSTALLDIR\tCreateFolder\t${list}\t\r\nDataFolder\tDATADIR\tCreateFolder\t${list}\t\r\n")
msi_table(RemoveFile "FileKey\tComponent_\tFileName\tDirProperty\tInstallMode\r\n\
s72\ts72\tL255\ts72\ti2\r\nRemoveFile\tFileKey\r\n\
MetricsFile\tService\thours.prom\tMETRICSDIR\t2\r\nMetricsTemporary\tService\thours.prom.tmp\tMETRICSDIR\t2\r\n")
file(REMOVE_RECURSE "${unpacked}")
message(STATUS "msi.cmake: ${HOURS_MSI}")
