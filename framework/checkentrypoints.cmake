# cmake -DPLUGIN=<file> -DNM=<nm> -P checkentrypoints.cmake
# Fails the build when the plug-in library does not export one of the entry
# points under the exact name the host looks up.
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${PLUGIN}")
endif()
foreach(entry _Z15pluginVersionOKP11cMainWindow _Z14createInstanceP11cMainWindow _Z12killInstanceP7cPlugin)
  if(NOT symbols MATCHES " T ${entry}\n")
    message(FATAL_ERROR "${PLUGIN} does not export ${entry}")
  endif()
endforeach()
