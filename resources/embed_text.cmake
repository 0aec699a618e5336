# Writes INPUT as a C++ raw string constant named orv::NAME into OUTPUT.
file(READ "${INPUT}" text)
string(FIND "${text}" ")orvtext\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}" "namespace orv {\nextern const char ${NAME}[];\nconst char ${NAME}[] = R\"orvtext(${text})orvtext\";\n}\n")
