/*
 * Plays streams through SDL's audio device: SDL's thread calls mix, which fills SDL's buffer from
 * the driver's streams, while the main thread adds and controls them. Both sides meet at SDL's
 * device lock, which SDL holds around the callback and which create_stream and the streams' own
 * lock and unlock take. A stream keeps the device's id while attached; once it is finished, its
 * next lock sets the id to 0, and from then on it works without the device.
 */
#include "audio/sdl_device.hpp"

#include "audio/device.hpp"
#include "audio/mixer.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/told_once.hpp"

#include <SDL.h>
#include <boost/throw_exception.hpp>

#include <string>
#include <vector>

namespace corvane::audio {

namespace {

// Every operation on a stream locks the device, for as many streams as the
// game starts: each of these lines is told once, then counted (told_once.hpp).
void tell_locking(const char* line)
{
    static told_places lines(8);
    if (lines.first(line))
        log(log_level::info, line);
}

void lock_device(SDL_AudioDeviceID id) { SDL_LockAudioDevice(id); }
void unlock_device(SDL_AudioDeviceID id) { SDL_UnlockAudioDevice(id); }

void close_device(SDL_AudioDeviceID id)
{
    // SDL keeps id 1 for the device that SDL_OpenAudio opens; ids from SDL_OpenAudioDevice start
    // at 2, and 0 stands for no open device.
    if (id == 1)
        SDL_CloseAudio();
    else if (id > 1)
        SDL_CloseAudioDevice(id);
}

// A stream attached to the SDL driver: its lock is SDL's device lock for as long
// as it is attached (device_id_ not 0). device_id_ is used by the main thread only.
class sdl_stream : public stream {
public:
    sdl_stream(std::unique_ptr<source> played, SDL_AudioDeviceID device_id)
        : stream(std::move(played)), device_id_(device_id)
    {}

    void stop() override
    {
        if (device_id_ != 0) {
            lock_device(device_id_);
            mark_finished();
            // Copied because device_id_ is cleared while the lock is still held, and the unlock
            // needs the old id.
            const SDL_AudioDeviceID id = device_id_;
            device_id_ = 0;
            unlock_device(id);
        } else {
            mark_finished();
        }
    }

    void lock() override
    {
        tell_locking("About to lock SDL audio device...");
        if (device_id_ == 0)
            return;
        lock_device(device_id_);
        tell_locking("SDL audio device locked.");
        if (finished_now()) {
            // unlock() does nothing once the id is 0, so the lock must be given back here, or the
            // device would stay locked and the callback blocked.
            unlock_device(device_id_);
            device_id_ = 0;
            tell_locking("SDL audio device unlocked because audio is stopped.");
        }
    }

    void unlock() override
    {
        if (device_id_ != 0)
            unlock_device(device_id_);
        tell_locking("SDL audio device unlocked.");
    }

    // The driver's destructor: finished and detached.
    void detach()
    {
        stop();
        device_id_ = 0;
    }

private:
    SDL_AudioDeviceID device_id_;
};

class sdl_device_impl : public device_impl {
public:
    sdl_device_impl()
    {
        const char* driver = SDL_GetCurrentAudioDriver();
        log(log_level::info, "SDL Audio driver: '%s'", driver ? driver : "");
        const int n = SDL_GetNumAudioDevices(0);
        if (n <= 0)
            BOOST_THROW_EXCEPTION(error("No SDL audio device available."));
        for (int i = 0; i < n; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            log(log_level::info, "   Device %s: '%s'", i, name ? name : "(none)");
        }
        SDL_AudioSpec wanted{};
        wanted.freq = 48000;
        wanted.format = AUDIO_S16LSB;
        wanted.channels = 2;
        wanted.samples = 4096;
        wanted.callback = &sdl_device_impl::mix;
        wanted.userdata = this;
        close_device(device_id_);
        device_id_ = 0;
        if (SDL_OpenAudio(&wanted, nullptr) != 0)
            BOOST_THROW_EXCEPTION(error(std::string("Failed to open SDL audio device: ") + SDL_GetError()));
        device_id_ = 1;
    }

    ~sdl_device_impl() override
    {
        // Pausing first keeps the callback from running while streams_ is walked. Detaching leaves
        // streams still held elsewhere with id 0, so they never lock a closed device, and streams_
        // is cleared only after the close, when no callback can read it.
        if (device_id_ != 0)
            SDL_PauseAudioDevice(device_id_, 1);
        for (const stream_ptr& s : streams_)
            static_cast<sdl_stream&>(*s).detach();
        log(log_level::info, "Closed sdl audio device.");
        close_device(device_id_);
        streams_.clear();
    }

    stream_ptr create_stream(std::unique_ptr<source> played) override
    {
        boost::intrusive_ptr<sdl_stream> s(new sdl_stream(std::move(played), device_id_));
        // The callback reads streams_ on SDL's thread and push_back may move its storage, so the
        // vector grows only under the lock.
        if (device_id_ != 0)
            lock_device(device_id_);
        try {
            streams_.push_back(s);
        } catch (...) {
            if (device_id_ != 0)
                unlock_device(device_id_);
            throw;
        }
        if (device_id_ != 0)
            unlock_device(device_id_);
        return s;
    }

    void pause(bool paused) override { SDL_PauseAudioDevice(device_id_, paused ? 1 : 0); }

private:
    // SDL's callback, on SDL's audio thread with the device lock held.
    static void SDLCALL mix(void* user_data, Uint8* buffer, int bytes)
    {
        auto* self = static_cast<sdl_device_impl*>(user_data);
        // SDL counts bytes, the mixer 16-bit values: 4096 stereo frames are 16384 bytes, so 8192
        // values.
        mix_streams(self->streams_, reinterpret_cast<std::int16_t*>(buffer),
                    bytes > 0 ? static_cast<std::size_t>(bytes) / 2 : 0);
    }

    std::vector<stream_ptr> streams_;
    SDL_AudioDeviceID device_id_ = 0;
};

const audio_driver_registration sdl_registration(&make_sdl_device_impl, "sdl");

} // namespace

std::unique_ptr<device_impl> make_sdl_device_impl() { return std::make_unique<sdl_device_impl>(); }

} // namespace corvane::audio
