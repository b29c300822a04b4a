# The batch converter: the same engine as the window, answered from the
# command line and the terminal. Its logic is a library so tests can use it.
# The ledger's part (--duplicates, --forget-converted) only where the ledger is.
if(VELTRANE_HAVE_LEDGER)
  set(batch_ledger batch_duplicates.cpp)
endif()
veltrane_library(veltrane_batch SUBFOLDER batch
  SOURCES ask_dialogue.cpp batch_app.cpp ${batch_ledger} batch_input.cpp batch_interrupts.cpp batch_messages.cpp
          batch_options.cpp batch_report.cpp batch_runner.cpp terminal.cpp
  HEADERS batch_app.h batch_duplicates.h batch_input.h batch_interrupts.h batch_messages.h batch_options.h batch_report.h
          batch_runner.h terminal.h
  LINKS veltrane_ui
  PRIVATE_LINKS veltrane_version)

add_executable(veltrane-convert ${CMAKE_CURRENT_SOURCE_DIR}/batch/main.cpp)
target_link_libraries(veltrane-convert PRIVATE veltrane_batch)
if(WIN32)
  # The version resource and the program's icon, which Explorer shows.
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/batch/veltrane-convert.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/veltrane-convert.rc @ONLY)
  target_sources(veltrane-convert PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/veltrane-convert.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/veltrane-convert.rc APPEND PROPERTY OBJECT_DEPENDS
               ${PROJECT_SOURCE_DIR}/packaging/veltrane.ico)
  # The help file beside the program, where it looks for it in a build tree.
  add_custom_command(TARGET veltrane-convert POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${PROJECT_SOURCE_DIR}/ui/help/veltrane.HLP $<TARGET_FILE_DIR:veltrane-convert>/veltrane.HLP)
endif()
