// Makes a root and a material through the installed headers and libraries, and checks what it sees.
#include <Tarn/Tarn.h>

#include <cstdio>

int main()
{
    Tarn::Root root;
    Tarn::MaterialManager& materials = Tarn::MaterialManager::getSingleton();
    materials.create("BaseWhite");
    if (!materials.resourceExists("BaseWhite")) {
        std::fprintf(stderr, "the material manager does not list BaseWhite\n");
        return 1;
    }
    std::puts("consumer: ok");
    return 0;
}
