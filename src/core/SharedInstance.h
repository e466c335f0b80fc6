// The process-wide instance of a controller, created on first use. Tests drop it between
// cases so each starts from a fresh object; nothing may hold a reference across a reset.
#pragma once

#include <memory>

template<class T> class SharedInstance
{
public:
    static T &get()
    {
        if (!slot())
            slot().reset(new T); // T's constructor is private; T befriends this class
        return *slot();
    }

    static void resetForTesting() { slot().reset(); }
    // The instance when there is one; never creates it.
    static T *existing() { return slot().get(); }

private:
    static std::unique_ptr<T> &slot()
    {
        static std::unique_ptr<T> instance;
        return instance;
    }
};
