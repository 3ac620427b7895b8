/*
 * Hands the process arguments to TessalyMain and returns its exit code.
 */
#include "app/core/TessalyApp.h"

int main(int argc, char** argv)
{
    return TessalyMain(argc, argv);
}
