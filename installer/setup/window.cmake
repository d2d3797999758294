# The setup window and the program setup.
add_library(installer_setup_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/updateform.cpp ${CMAKE_CURRENT_LIST_DIR}/updateform.h
  ${CMAKE_CURRENT_LIST_DIR}/updateform.ui
)
target_include_directories(installer_setup_window PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(installer_setup_window PUBLIC installer_setup installer_ui Qt5::Widgets)

add_executable(setup ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(setup PRIVATE installer_setup_window)
