# Language files, translator and message dialog of setup and uninstall.
add_library(installer_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/msgdialog.cpp ${CMAKE_CURRENT_LIST_DIR}/msgdialog.h
  ${CMAKE_CURRENT_LIST_DIR}/translator.cpp ${CMAKE_CURRENT_LIST_DIR}/translator.h
  ${CMAKE_CURRENT_LIST_DIR}/unicodefile.cpp ${CMAKE_CURRENT_LIST_DIR}/unicodefile.h
)
target_include_directories(installer_ui PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(installer_ui PUBLIC Qt5::Widgets)
