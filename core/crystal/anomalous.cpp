#include "core/crystal/anomalous.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/crystal/anomalous_tables.hpp"

namespace anomalous {

std::vector<float> nist_tab;
float frel = 0.0f;

namespace {

std::string fixed(double v, int width, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    return buf;
}

// Index i of the interval [xs[i], xs[i+1]] holding x, or -1 with the
// out-of-bounds message.
int bracket(const std::vector<float>& xs, float x, std::string* message) {
    if (message) message->clear();
    const int n = static_cast<int>(xs.size());
    if (n < 2 || !(x >= xs.front() && x <= xs.back())) {
        if (message && n > 0)
            *message = "ERROR: Interpolation out of bounds : " + fixed(x, 11, 4) + " in [" +
                       fixed(xs.front(), 11, 4) + ":" + fixed(xs.back(), 11, 4) + "]";
        return -1;
    }
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x >= xs[mid]) lo = mid; else hi = mid;
    }
    return lo;
}

}  // namespace

float interp_loglog(const std::vector<float>& xs, const std::vector<float>& ys, float x,
                    std::string* message) {
    const int i = bracket(xs, x, message);
    if (i < 0) return 0.0f;
    const float y1 = ys[i], y2 = ys[i + 1];
    if (y1 == 0.0f || y2 == 0.0f) return 0.0f;
    const float lx1 = std::log10(xs[i]), lx2 = std::log10(xs[i + 1]);
    const float ly1 = std::log10(y1), ly2 = std::log10(y2);
    return std::pow(10.0f, ly1 + (std::log10(x) - lx1) * (ly2 - ly1) / (lx2 - lx1));
}

float interp_linear(const std::vector<float>& xs, const std::vector<float>& ys, float x,
                    std::string* message) {
    const int i = bracket(xs, x, message);
    if (i < 0) return 0.0f;
    return ys[i] + (ys[i + 1] - ys[i]) * (x - xs[i]) / (xs[i + 1] - xs[i]);
}

void load_nist_table(int zval) {
    nist_tab.clear();
    if (zval < 1 || zval > 92) return;
    const tables::NistElement& e = tables::kNistElements[zval - 1];
    frel = e.frel;
    const float* first = tables::kNistRows + 4 * e.first_row;
    nist_tab.assign(first, first + 4 * e.rows);
}

void dispersion_coefficients(const elements::ELEMENT_TYPE& element, float lambda, float& fp,
                             float& fpp, float& mu_rho, errormod::ERROR_TYPE& err,
                             std::optional<int> list_flag, std::ostream* listing) {
    errormod::error_clear(err);
    fp = fpp = mu_rho = 0.0f;
    const int z = element.atomic_number;
    load_nist_table(z);
    if (nist_tab.empty()) return;

    const std::size_t n = nist_tab.size() / 4;
    std::vector<float> e(n), f1(n), f2(n), mu(n);
    for (std::size_t i = 0; i < n; ++i) {
        e[i] = nist_tab[4 * i];
        f1[i] = nist_tab[4 * i + 1];
        f2[i] = nist_tab[4 * i + 2];
        mu[i] = nist_tab[4 * i + 3];
    }
    const float energy = kKevAngstrom / lambda;
    std::string message;
    const float mu_value = interp_loglog(e, mu, energy, &message);
    float f1_value = 0.0f, f2_value = 0.0f;
    if (message.empty()) f1_value = interp_linear(e, f1, energy, &message);
    if (message.empty()) f2_value = interp_loglog(e, f2, energy, &message);
    if (!message.empty()) {
        errormod::error_set(err, message);
        return;
    }
    mu_rho = mu_value;
    fp = f1_value - static_cast<float>(z) + frel;
    fpp = f2_value;

    if (list_flag && *list_flag >= 0 && listing) {
        *listing << "             E(keV)      wave(ang)     f1(e atom-1)  f2(e atom-1)  mu/p(cm2g-1)\n";
        for (std::size_t i = 0; i < n; ++i) {
            char num[16];
            std::snprintf(num, sizeof num, "%6d", static_cast<int>(i + 1));
            *listing << num << fixed(e[i], 15, 6) << fixed(kKevAngstrom / e[i], 15, 6)
                     << fixed(f1[i], 15, 6) << fixed(f2[i], 15, 6) << fixed(mu[i], 15, 6) << '\n';
        }
    }
}

void print_dispersion_coefficients(std::ostream* out, float lambda, float fp, float fpp,
                                   float mu_rho) {
    if (!out) return;
    *out << "X-ray dispersion coefficients for lambda = " << fixed(lambda, 12, 6) << " ang => "
         << fixed(kKevAngstrom / lambda, 12, 6) << " kev\n"
         << "        f'         f''       mu/r (cm^2/g)\n"
         << fixed(fp, 12, 5) << fixed(fpp, 12, 5) << fixed(mu_rho, 12, 5) << '\n';
}

float kev_to_angstrom(float e) { return kKevAngstrom / e; }
float angstrom_to_kev(float lambda) { return kKevAngstrom / lambda; }

}  // namespace anomalous
