// The one file of the target that makes the test programs' precompiled GoogleTest (see
// CMakeLists.txt); it needs a file to compile the header for.
