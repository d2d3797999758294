# The installation programs' texts and windows.
add_library(installer_ui_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/formsupport.cpp ${CMAKE_CURRENT_LIST_DIR}/formsupport.h)
target_link_libraries(installer_ui_test_support PUBLIC installer_test_support Qt5::Widgets)

pelvora_add_test(tst_languagefiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_languagefiles.cpp
  LIBS installer_ui installer_ui_test_support)
target_compile_definitions(tst_languagefiles PRIVATE
  INSTALLER_LANG_DIR="${INSTALLER_LANG_DIR}/"
  INSTALLER_LANGUAGE_SOURCES="${CMAKE_SOURCE_DIR}/installer/languages/")
add_dependencies(tst_languagefiles installer_languages)

pelvora_add_test(tst_msgdialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_msgdialog.cpp
  LIBS installer_ui installer_ui_test_support)
target_compile_definitions(tst_msgdialog PRIVATE INSTALLER_LANG_DIR="${INSTALLER_LANG_DIR}/")
add_dependencies(tst_msgdialog installer_languages)

pelvora_add_test(tst_setupform SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_setupform.cpp
  LIBS installer_setup_window installer_ui_test_support)
target_compile_definitions(tst_setupform PRIVATE INSTALLER_LANG_DIR="${INSTALLER_LANG_DIR}/")
add_dependencies(tst_setupform installer_languages)
pelvora_add_test(tst_uninstallerform TIMEOUT 900 SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_uninstallerform.cpp
  LIBS installer_uninstall_window installer_setup_window installer_setup installer_ui_test_support)
# The program itself, started as an ordinary user, and install runs killed on
# their way.
# Both windows on a display that goes away.
target_compile_definitions(tst_uninstallerform PRIVATE UNINSTALL_PROGRAM="$<TARGET_FILE:uninstall>"
  KILLED_RUN_PROGRAM="$<TARGET_FILE:killedrun>" DISPLAY_RUN_PROGRAM="$<TARGET_FILE:displayrun>")
add_dependencies(tst_uninstallerform uninstall killedrun displayrun)

# Makes this build's package with scripts/package, installs, updates and
# removes it, and starts the installed pelvora.
pelvora_add_test(tst_packageendtoend SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_packageendtoend.cpp
  LIBS installer_setup_window installer_uninstall_window installer_ui_test_support TIMEOUT 1500)
target_compile_definitions(tst_packageendtoend PRIVATE
  PELVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PELVORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(tst_packageendtoend setup uninstall pelvora J installer_languages pelvora_translations j_translations)
