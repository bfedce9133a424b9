// The four memory functions the compiler may call for copies and clears of the player's
// own variables (ES = DS in the player, so the string instructions reach them directly).
#include <stddef.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* result = destination;
    asm volatile("cld\n\trep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
    return result;
}

void* memmove(void* destination, const void* source, size_t count) {
    void* result = destination;
    if (destination <= source) {
        asm volatile("cld\n\trep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
    } else if (count) {
        unsigned char* lastDestination = static_cast<unsigned char*>(destination) + count - 1;
        const unsigned char* lastSource = static_cast<const unsigned char*>(source) + count - 1;
        asm volatile("std\n\trep movsb\n\tcld" : "+D"(lastDestination), "+S"(lastSource), "+c"(count) : : "memory");
    }
    return result;
}

void* memset(void* destination, int value, size_t count) {
    void* result = destination;
    asm volatile("cld\n\trep stosb" : "+D"(destination), "+c"(count) : "a"(value) : "memory");
    return result;
}

int memcmp(const void* left, const void* right, size_t count) {
    const unsigned char* a = static_cast<const unsigned char*>(left);
    const unsigned char* b = static_cast<const unsigned char*>(right);
    for (size_t i = 0; i < count; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}
}
