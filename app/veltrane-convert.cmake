# The batch converter: the same engine as the window, answered from the
# command line and the terminal. Its logic is a library so tests can use it.
veltrane_library(veltrane_batch SUBFOLDER batch
  SOURCES ask_dialogue.cpp batch_app.cpp batch_duplicates.cpp batch_input.cpp batch_interrupts.cpp batch_messages.cpp
          batch_options.cpp batch_report.cpp batch_runner.cpp terminal.cpp
  HEADERS batch_app.h batch_duplicates.h batch_input.h batch_interrupts.h batch_messages.h batch_options.h batch_report.h
          batch_runner.h terminal.h
  LINKS veltrane_ui
  PRIVATE_LINKS veltrane_version)

add_executable(veltrane-convert ${CMAKE_CURRENT_SOURCE_DIR}/batch/main.cpp)
target_link_libraries(veltrane-convert PRIVATE veltrane_batch)
