/*
 * Starts the console; all the work happens in RunConsole.
 */
#include "app/startup.h"

int main(int argc, char **argv)
{
    return rw::RunConsole(argc, argv);
}
