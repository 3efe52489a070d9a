# Programs of the tests that run on the board (cross build).
foreach(dir console kernel loader start bench)
  include(${SRC}/tests/${dir}/target.cmake OPTIONAL)
endforeach()
