# velmo_debian_runtime_deps(<out>): the Debian packages that hold what Velmo runs or reads at run
# time besides the libraries it links (those are dpkg-shlibdeps' job): the helper programs on
# PATH and the data files, looked up in dpkg's database on the build machine, so the list follows
# the code instead of being written by hand. Empty where dpkg-query is missing (not Debian).

# The Debian package holding `path` (also under merged /usr, where dpkg may know it as /bin/...).
function(velmo_debian_package_of path out)
  set(${out} "" PARENT_SCOPE)
  set(candidates ${path})
  if(path MATCHES "^/usr(/s?bin/.*)$")
    list(APPEND candidates ${CMAKE_MATCH_1})
  endif()
  foreach(candidate ${candidates})
    execute_process(COMMAND ${DPKG_QUERY} --search ${candidate} OUTPUT_VARIABLE found RESULT_VARIABLE failed
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND found MATCHES "^([^:,]+)")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No Debian package holds ${path}, which Velmo needs at run time. Install it with scripts/setup.sh.")
endfunction()

function(velmo_debian_runtime_deps out)
  find_program(DPKG_QUERY dpkg-query)
  if(NOT DPKG_QUERY)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  # Programs run through PATH: meetings are found with ps (velmo); screenshots are read by
  # tesseract and uploads decoded by ffmpeg (velmo-assistant).
  set(programs ps)
  set(files)
  if(TARGET velmo-assistant)
    list(APPEND programs tesseract ffmpeg)
    # Data: PocketSphinx's English model (where the recogniser looks for it) and Tesseract's
    # English text model.
    list(APPEND files /usr/share/pocketsphinx/model/en-us)
    file(GLOB eng_model /usr/share/tesseract-ocr/*/tessdata/eng.traineddata)
    if(NOT eng_model)
      message(FATAL_ERROR "Tesseract's English model is missing. Install it with scripts/setup.sh.")
    endif()
    list(APPEND files ${eng_model})
  endif()
  foreach(program ${programs})
    find_program(VELMO_RUNTIME_${program} ${program} REQUIRED)
    list(APPEND files ${VELMO_RUNTIME_${program}})
  endforeach()
  set(packages)
  foreach(file ${files})
    velmo_debian_package_of(${file} package)
    list(APPEND packages ${package})
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(SORT packages)
  list(JOIN packages ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
