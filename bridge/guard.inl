// Body of bridge::guarded (included by bridge.hpp).
#pragma once

#include <exception>
#include <new>

#include "core/numerics/nrerror.hpp"
#include "core/numerics/vector_state.hpp"

namespace bridge {

template <class F>
void guarded(std::int32_t* status, F&& body) noexcept {
    struct Entry {
        Entry() noexcept { begin_entry(); }
        ~Entry() { end_entry(); }
    } entry;
    try {
        install_report_sink();
        // The front end may leave the wide vector registers dirty; the
        // core's loops run far slower until they are cleared.
        numutil::clear_upper_vector_state();
        body();
    } catch (const numutil::FatalStop& stop) {
        report_exception(stop.line());
        if (status) *status = 1;
    } catch (const std::bad_alloc&) {
        report_exception("Not enough memory to complete the operation");
        if (status) *status = 1;
    } catch (const std::exception& e) {
        report_exception(e.what());
        if (status) *status = 1;
    } catch (...) {
        report_exception("Unexpected failure inside the computing core");
        if (status) *status = 1;
    }
}

}  // namespace bridge
