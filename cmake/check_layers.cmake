# Fails when a source file includes a header of a layer above its own, so that the direction
# base <- core (image <- formats <- align <- stereo <- batch) <- platform <- app holds in every build.
# Run as: cmake -DROOT=<source dir> -P check_layers.cmake
#
# Each folder lists the folders whose headers it may include (its own included).
set(allowed_base base)
set(allowed_image base image)
set(allowed_formats base image formats)
set(allowed_align base image formats align)
set(allowed_stereo base image formats align stereo)
set(allowed_batch base image formats stereo align batch)
set(allowed_platform base image formats stereo align batch platform)
set(allowed_app base image formats stereo align batch platform app)
set(allowed_cli base image formats stereo align batch platform cli)
set(project_folders base image formats stereo align batch platform app cli)

if(NOT ROOT)
  message(FATAL_ERROR "check_layers.cmake needs -DROOT=<source dir>")
endif()

set(faults "")
foreach(folder ${project_folders})
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" target "${line}")
      list(FIND project_folders "${target}" known)
      list(FIND allowed_${folder} "${target}" ok)
      if(known GREATER -1 AND ok EQUAL -1)
        file(RELATIVE_PATH name "${ROOT}" "${source}")
        string(APPEND faults "  ${name}: ${line} (${folder}/ may not include ${target}/)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layers:\n${faults}")
endif()
