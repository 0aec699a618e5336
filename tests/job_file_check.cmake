# The desktop program started on a job file (.2nd) runs its half of the run without a window, even
# with no display at all, and ends. FOLDER is a fresh folder for the files; CLI makes the pictures.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/in ${FOLDER}/out)
execute_process(COMMAND ${CLI} --demo ${FOLDER}/demo OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "orvelle-cli --demo failed: ${result}")
endif()
# Two pairs of separate files: the first process takes the first pair, this one the second.
foreach(n 1 2)
  file(COPY_FILE ${FOLDER}/demo/sample_l.bmp ${FOLDER}/in/p${n}_a.bmp)
  file(COPY_FILE ${FOLDER}/demo/sample_r.bmp ${FOLDER}/in/p${n}_b.bmp)
endforeach()
file(WRITE ${FOLDER}/multi.2nd "[Data]\r\nMultiConvFile=1\r\nInputFileType=4\r\nOutputFileType=15\r\nOutputFileExt=1\r\n"
     "OutputFolder=${FOLDER}/out\r\nTargetSizeOn=0\r\nJpegQuality=90\r\nszProcessFolder=${FOLDER}/in\r\nnProcess=4\r\n"
     "nIAll=0\r\nfile0=p1_a.bmp\r\nfile1=p1_b.bmp\r\nfile2=p2_a.bmp\r\nfile3=p2_b.bmp\r\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        ORVELLE_SETTINGS=${FOLDER}/settings.conf TMPDIR=${FOLDER}
                        ${APP} ${FOLDER}/multi.2nd
                TIMEOUT 60 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the job ended with ${result}:\n${out}\n${err}")
endif()
if(EXISTS ${FOLDER}/out/p1_a.jpg OR NOT EXISTS ${FOLDER}/out/p2_a.jpg)
  message(FATAL_ERROR "the job did not convert its half (the second pair only):\n${out}")
endif()
string(FIND "${out}" "Input:Indépendant (G/D)-> Output:Anaglyphe Dubois [JPG]" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the log does not start with its header:\n${out}")
endif()
file(REMOVE_RECURSE ${FOLDER})
