# cmake -DFILE=image -DMAX_SIZE=bytes -P check_size.cmake: fails, and removes
# the file so that the next build makes it again, when it is larger.
file(SIZE ${FILE} size)
if(size GREATER MAX_SIZE)
  file(REMOVE ${FILE})
  message(FATAL_ERROR "${FILE} has ${size} bytes, more than the ${MAX_SIZE} it may have")
endif()
