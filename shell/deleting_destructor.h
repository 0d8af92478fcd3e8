// Slot 0 of the host's interfaces, the deleting destructor a Microsoft-compiled host calls for
// `delete`: destroy the object, free it only when bit 0 of flags is set, return it.
#ifndef SHELL_DELETING_DESTRUCTOR_H
#define SHELL_DELETING_DESTRUCTOR_H

constexpr unsigned QV_DESTROY_FREE = 1;

// Object is the final class, so that its own destructor and operator delete are the right ones.
template <class Object>
void* destroyObject(Object* object, unsigned flags)
{
    if (flags & QV_DESTROY_FREE) delete object;
    else object->~Object();
    return object;
}

#endif
