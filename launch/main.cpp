/*
 * Passes the command line on and returns GlowraMain's result as the exit code.
 */
#include "launch/Entry.h"

int main(int argc, char** argv)
{
    return GlowraMain(argc, argv);
}
