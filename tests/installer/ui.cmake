pelvora_add_test(tst_languagefiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_languagefiles.cpp LIBS installer_ui)
target_compile_definitions(tst_languagefiles PRIVATE
  INSTALLER_LANG_DIR="${INSTALLER_LANG_DIR}/"
  INSTALLER_LANGUAGE_SOURCES="${CMAKE_SOURCE_DIR}/installer/languages/")
add_dependencies(tst_languagefiles installer_languages)

pelvora_add_test(tst_msgdialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_msgdialog.cpp LIBS installer_ui)
target_compile_definitions(tst_msgdialog PRIVATE INSTALLER_LANG_DIR="${INSTALLER_LANG_DIR}/")
add_dependencies(tst_msgdialog installer_languages)
