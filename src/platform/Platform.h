// The registry of operating-system layers. Each layer is a small interface T in this
// folder that declares `static std::unique_ptr<T> createSystem();`, defined by its Linux
// backend. Controllers ask `Platform::shared().get<T>()`; tests install fakes first.
#pragma once

#include <QtGlobal>
#include <memory>
#include <typeindex>
#include <unordered_map>

class Platform
{
    Q_DISABLE_COPY_MOVE(Platform)

public:
    static Platform &shared();

    // The installed layer, or the Linux one, created on first use.
    template<class T> T &get()
    {
        auto it = m_layers.find(std::type_index(typeid(T)));
        if (it == m_layers.end()) {
            std::shared_ptr<T> layer(T::createSystem());
            it = m_layers.emplace(std::type_index(typeid(T)), std::move(layer)).first;
        }
        return *static_cast<T *>(it->second.get());
    }

    // Replaces the layer (tests put fakes here); the previous one is destroyed.
    template<class T> void install(std::unique_ptr<T> layer)
    {
        m_layers[std::type_index(typeid(T))] = std::shared_ptr<T>(std::move(layer));
    }

    template<class T> bool has() const { return m_layers.count(std::type_index(typeid(T))) != 0; }

    // Drops every layer; the next get() creates the Linux ones again.
    void clear() { m_layers.clear(); }

private:
    Platform() = default;

    std::unordered_map<std::type_index, std::shared_ptr<void>> m_layers;
};
