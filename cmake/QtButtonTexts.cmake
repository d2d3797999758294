# Makes a copy of one of Debian's Qt 4 era catalogues (qt_xx.qm, which loads
# nothing beside it) that also holds the texts of the standard buttons where
# Qt 5 looks them up: the platform themes ask for "&Yes", "Cancel" and the
# rest in their own contexts, which such a catalogue keeps under
# QDialogButtonBox only. ADDED, when given, is a .ts file of Qt's texts that
# the catalogue lacks altogether (the GNOME theme's name of Discard, for one).
#
#   cmake -DLCONVERT=... -DSOURCE=qt_xx.qm -DOUTPUT=lang/qt_xx.qm -DWORK=dir [-DADDED=qt_xx_added.ts]
#         -P QtButtonTexts.cmake

foreach(variable LCONVERT SOURCE OUTPUT WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "QtButtonTexts: ${variable} is not set")
  endif()
endforeach()

get_filename_component(name "${SOURCE}" NAME_WE)
set(whole "${WORK}/${name}_whole.ts")
set(buttons "${WORK}/${name}_buttons.ts")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${LCONVERT}" -i "${SOURCE}" -o "${whole}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "QtButtonTexts: ${SOURCE} could not be read")
endif()
file(READ "${whole}" catalogue)

set(caption "<name>QDialogButtonBox</name>")
string(FIND "${catalogue}" "${caption}" start)
if(start LESS 0)
  message(FATAL_ERROR "QtButtonTexts: ${SOURCE} has no texts of QDialogButtonBox")
endif()
string(LENGTH "${caption}" captionLength)
math(EXPR start "${start} + ${captionLength}")
string(SUBSTRING "${catalogue}" ${start} -1 rest)
string(FIND "${rest}" "</context>" length)
string(SUBSTRING "${rest}" 0 ${length} messages)

string(REGEX MATCH "<TS [^>]*>" header "${catalogue}")
set(themes "")
foreach(context QPlatformTheme QGnomeTheme)
  string(APPEND themes "<context>\n    <name>${context}</name>${messages}</context>\n")
endforeach()
file(WRITE "${buttons}" "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n${header}\n${themes}</TS>\n")

set(inputs -i "${SOURCE}" -i "${buttons}")
if(ADDED)
  list(APPEND inputs -i "${ADDED}")
endif()
execute_process(COMMAND "${LCONVERT}" ${inputs} -o "${OUTPUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "QtButtonTexts: ${OUTPUT} could not be written")
endif()
