#pragma once

// Entry point of the application library; the program passes its arguments on.
int velmoraAppMain(int argc, char **argv);
