// Program entry: hands over to the application shell.
#include "app/startprogram.h"

int main(int argc, char *argv[])
{
    return startProgram(argc, argv);
}
