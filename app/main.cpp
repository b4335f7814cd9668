#include "app/Form1.h"
#include "app/PickAnywhere.h"
#include "toolkit/Application.h"

int main(int argc, char** argv)
{
    return toolkit::RunApplication(argc, argv, [] { return std::make_unique<Form1>(); }, PickAnywhereForms());
}
