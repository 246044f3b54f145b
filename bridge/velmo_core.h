/* The call interface between the front end and the computing core.
 *
 * Plain C functions with unmangled names: the front end calls the entry
 * points below from its slots; the core calls back into the front end through
 * the table of callbacks that the front end registers once with
 * velmo_set_callbacks().  Everything runs on the one GUI thread.
 *
 * Conventions
 *  - Texts into the core: a byte pointer and a 32-bit length, the front end's
 *    local 8-bit encoding, not NUL-terminated; the core copies them.
 *  - Texts out of the core: to callbacks trimmed and NUL-terminated (read
 *    them as UTF-8 and copy them); into caller buffers at most capacity - 1
 *    bytes followed by NULs; table cells in 81-byte buffers (80 + NUL).
 *  - Arrays are caller-owned buffers of 32-bit floats; ask for the count
 *    first (peak_count, get_dataset_sizes, get_curve_size).
 *  - Flags: one byte (nonzero = true) when passed alone; inside records a
 *    4-byte integer tested on bit 0, written as -1 for true and 0 for false.
 *  - Status: fallible entries write 0 for success and 1 for failure to an
 *    int32 out argument; the core has already shown the message.  No entry
 *    lets an exception or a process exit cross this interface.
 *  - Indices crossing here count from 1 (peak-table rows, chooser rows and
 *    columns, the wavelength dialog's radiation) except delete_peaks, whose
 *    rows count from 0.
 *  - Callbacks are made only while the core runs with a window
 *    (startup_load with the no-graphics flag 0); message boxes not in the
 *    automatic mode.
 */
#ifndef VELMO_CORE_H
#define VELMO_CORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ records */

/* Start-up flags, filled from the command line. */
typedef struct RunFlags {
    int32_t no_graphics;    /* 1: no window (option nogui, or no display) */
    int32_t automatic_mode; /* nonzero: option auto, no message boxes */
    int32_t reserved;       /* always 0 */
    float reserved_real;    /* always -1.0 */
} RunFlags;

/* Exchanged with the peak-search dialog (peak_search_dialog_event). */
typedef struct PeakSearchDialogRecord {
    double first_twotheta;    /* out: first 2θ of the active range */
    double last_twotheta;     /* out: last 2θ of the active range */
    double min_twotheta;      /* in/out: search interval */
    double max_twotheta;      /* in/out */
    double intensity_percent; /* in/out: threshold, % of the strongest candidate */
    int32_t sensitivity;      /* in/out: 0 to 100 */
    int32_t number_of_peaks;  /* in/out: peaks in the current list, or wanted */
    int32_t max_peaks;        /* out: candidates in the unfiltered list */
    int32_t append;           /* in: 4-byte flag, keep peaks outside the interval */
} PeakSearchDialogRecord;

/* The peak-search parameters the core keeps for its next search (the
 * fields of its own record, under the same names). */
typedef struct PeakSearchParameters {
    float derivative_jump;   /* least rise of the normalised third derivative */
    float intensity_percent; /* threshold, % of the strongest peak */
    float typical_fwhm;      /* degrees 2θ */
    int32_t half_window;     /* smoothing half-width in points */
    int32_t max_poly_order;
    int32_t max_peaks;       /* <= 0: no limit */
    int32_t min_peaks;
    float min_twotheta;      /* not above 0: the pattern's first point */
    float max_twotheta;      /* not above 0: the pattern's last point */
    int32_t auto_window;     /* 4-byte flag: half_window from typical_fwhm before each search */
} PeakSearchParameters;

/* One row of the peak table. */
typedef struct PeakRow {
    float twotheta;
    float d;
    float intensity;
    float fwhm;
} PeakRow;

/* The core's background types: the three function fits (Chebyshev,
 * polynomial, cosine Fourier series), a cubic spline and a Bezier curve
 * through the anchor points, the filter, none (zero). */
enum {
    VELMO_BACKGROUND_TYPE_CHEBYSHEV = 0, VELMO_BACKGROUND_TYPE_POLYNOMIAL = 1, VELMO_BACKGROUND_TYPE_COSINE = 2,
    VELMO_BACKGROUND_TYPE_SPLINE = 3, VELMO_BACKGROUND_TYPE_BEZIER = 4, VELMO_BACKGROUND_TYPE_FILTER = 5,
    VELMO_BACKGROUND_TYPE_NONE = 6
};

/* Exchanged with the background dialog (background_dialog_apply). */
typedef struct BackgroundDialogRecord {
    int32_t type;          /* VELMO_BACKGROUND_TYPE_* */
    uint8_t automatic;     /* choose the coefficient count (the function fits) */
    uint8_t filler1[3];    /* written as zeros, never read */
    int32_t coefficients;  /* 1 to 36 */
    int32_t iterations;    /* filter passes */
    int32_t half_window;   /* filter: points on each side */
    int32_t filler2;       /* written as zero, never read */
    double range_min;      /* 2θ degrees */
    double range_max;
} BackgroundDialogRecord;

/* Methods of smoothing_settings. */
enum { VELMO_SMOOTHING_SAVITZKY_GOLAY = 0, VELMO_SMOOTHING_ADJACENT_AVERAGING = 1 };

/* Exchanged with the smoothing dialog (smooth_pattern). */
typedef struct smoothing_settings {
    int32_t method;       /* VELMO_SMOOTHING_* */
    int32_t sg_points;    /* points on each side of the centre */
    int32_t mean_points;  /* points on each side of the centre */
    int32_t order;        /* Savitzky-Golay polynomial degree */
} smoothing_settings;

/* A pattern's radiation kind (get_dataset_arrays, set_dataset_from_arrays,
 * get_report_info). */
enum { VELMO_RADTYPE_XRAY = 0, VELMO_RADTYPE_NEUTRON = 1, VELMO_RADTYPE_ELECTRON = 2 };

/* The radiation answered in the wavelength dialog (guiWavelengthDialog), its
 * choices counted from 1. */
enum { VELMO_WAVEDIALOG_XRAY = 1, VELMO_WAVEDIALOG_SYNCHROTRON = 2, VELMO_WAVEDIALOG_NEUTRON = 3 };

/* The bounds the core holds pattern files to (get_pattern_limits). */
typedef struct PatternLimits {
    uint64_t max_file_bytes; /* a larger pattern file is refused before it is read */
    uint64_t max_points;     /* the most points of a pattern the core works with */
    float min_wavelength;    /* Å: a stated wavelength outside min to max is refused */
    float max_wavelength;
} PatternLimits;

/* Values of MainWindow's EnabledActions that the core sends. */
enum { VELMO_PATTERN_ACTION = 1 };

/* Curve kinds shared by the core and the plot. */
enum {
    VELMO_CURVE_OBSERVED = 0, VELMO_CURVE_CALCULATED = 1, VELMO_CURVE_BACKGROUND = 2,
    VELMO_CURVE_BACKGROUND_POINTS = 3, VELMO_CURVE_DIFFERENCE = 4, VELMO_CURVE_CUMULATIVE = 5,
    VELMO_CURVE_REFLECTIONS = 6, VELMO_CURVE_PEAKS = 7, VELMO_CURVE_SMOOTHING = 8,
    VELMO_CURVE_UNINDEXED_PEAKS = 9, VELMO_CURVE_SYSTEMATIC_ABSENCES = 10,
    VELMO_CURVE_SELECTED_REFLECTIONS = 11, VELMO_CURVE_SELECTED_PEAKS = 12,
    VELMO_CURVE_INTERVALS = 13, VELMO_CURVE_PROFILE_CURVES = 14
};

/* Export kinds of export_pattern. */
enum { VELMO_EXPORT_PDCIF = 16, VELMO_EXPORT_XY = 17, VELMO_EXPORT_BKXY = 19 };

/* Events of range_dialog_event. */
enum { VELMO_RANGE_OPEN = 0, VELMO_RANGE_APPLY = 1, VELMO_RANGE_OK = 2, VELMO_RANGE_CANCEL = 3 };

/* Modes of background_dialog_apply: the dialog opens; its settings changed
 * (1 and 2 alike); the filter on a 2θ range. */
enum {
    VELMO_BACKGROUND_OPEN = 0, VELMO_BACKGROUND_CHANGED = 1, VELMO_BACKGROUND_CHANGED_TOO = 2,
    VELMO_BACKGROUND_FILTER_RANGE = 3
};

/* Events of smooth_pattern: the dialog opens (preview on); the method or
 * the points changed; the polynomial order changed; cancel (the settings of
 * the opening back, preview off); commit (the preview becomes the
 * intensities). */
enum {
    VELMO_SMOOTH_OPEN = 0, VELMO_SMOOTH_CHANGED = 1, VELMO_SMOOTH_ORDER_CHANGED = 2, VELMO_SMOOTH_CANCEL = 3,
    VELMO_SMOOTH_COMMIT = 4
};

/* Events of peak_search_dialog_event: cancel (the search parameters and the
 * peak list of the opening back); the dialog opens (the record filled, the
 * state kept for cancel); the interval, the intensity threshold or the number
 * of peaks changed (the candidates filtered again); restore defaults and
 * the sensitivity changed (each a new search).  2 and others do nothing. */
enum {
    VELMO_PEAKSEARCH_CANCEL = 0, VELMO_PEAKSEARCH_OPEN = 1, VELMO_PEAKSEARCH_INTERVAL_CHANGED = 3,
    VELMO_PEAKSEARCH_THRESHOLD_CHANGED = 4, VELMO_PEAKSEARCH_COUNT_CHANGED = 5, VELMO_PEAKSEARCH_DEFAULTS = 6,
    VELMO_PEAKSEARCH_SENSITIVITY_CHANGED = 7
};

/* Peak-file formats of load_peaks (2θ or d values) and save_peaks (also the table). */
enum { VELMO_PEAKS_TWOTHETA = 1, VELMO_PEAKS_D = 2, VELMO_PEAKS_TABLE = 5 };

#ifdef __cplusplus
#define VELMO_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VELMO_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
VELMO_STATIC_ASSERT(sizeof(RunFlags) == 16, "RunFlags layout");
VELMO_STATIC_ASSERT(sizeof(PeakSearchDialogRecord) == 56, "PeakSearchDialogRecord layout");
VELMO_STATIC_ASSERT(sizeof(PeakRow) == 16, "PeakRow layout");
VELMO_STATIC_ASSERT(sizeof(PeakSearchParameters) == 40, "PeakSearchParameters layout");
VELMO_STATIC_ASSERT(sizeof(BackgroundDialogRecord) == 40, "BackgroundDialogRecord layout");
VELMO_STATIC_ASSERT(sizeof(smoothing_settings) == 16, "smoothing_settings layout");
VELMO_STATIC_ASSERT(sizeof(PatternLimits) == 24, "PatternLimits layout");

/* ---------------------------------------------------------- callbacks */

/* Plot flags of guiSetPlotFlag: the rescale that ends the next redraw keeps
 * the user's x range (zoom), or fits both axes to the data. */
enum { VELMO_PLOT_KEEP_X_RANGE = 0, VELMO_PLOT_FIT_AXES = 1 };

/* Kinds of guiMessageBox: information with OK; a question with OK and
 * Cancel, OK or Cancel the default; a question with Yes and No, Yes or No
 * the default; a warning with OK; a critical box with OK (FATAL: the
 * listing's copy adds that the program ends).  Other kinds show nothing. */
enum {
    VELMO_BOX_INFORMATION = 1, VELMO_BOX_OK_CANCEL = 2, VELMO_BOX_OK_CANCEL_DEFAULT_CANCEL = 3,
    VELMO_BOX_YES_NO = 4, VELMO_BOX_YES_NO_DEFAULT_NO = 5, VELMO_BOX_WARNING = 7, VELMO_BOX_CRITICAL = 8,
    VELMO_BOX_FATAL = 9
};
/* Answers of guiMessageBox: OK or Yes; Cancel or No; none (a box of one
 * button, or no box). */
enum { VELMO_ANSWER_NONE = 0, VELMO_ANSWER_OK_YES = 1, VELMO_ANSWER_CANCEL_NO = 2 };

typedef struct VelmoCallbacks {
    /* Modal box of a kind VELMO_BOX_*; answer VELMO_ANSWER_*. */
    void (*guiMessageBox)(const char* title, const char* text, int32_t kind, int32_t* answer);
    void (*guiSetStatusText)(const char* text);
    void (*guiResetPlot)(void);
    /* x, y: n floats valid during the call; name only for kind 0. */
    void (*guiPlotCurve)(const float* x, const float* y, int32_t n, int32_t kind, int32_t visible,
                         float wavelength, const char* name);
    void (*guiPlotReflectionMarks)(const float* positions, const int32_t* h, const int32_t* k,
                                   const int32_t* l, int32_t n, int32_t visible, float wavelength);
    void (*guiRescalePlot)(void);
    void (*guiSetPlotFlag)(int32_t flag);  /* VELMO_PLOT_* */
    void (*guiRefreshPeakList)(void);
    void (*guiSetEnabledActions)(int32_t action, int32_t on);
    /* radiation VELMO_WAVEDIALOG_*; waves and ratios hold 2. */
    void (*guiWavelengthDialog)(int32_t* radiation, int32_t* number_of_wavelengths, float* wavelengths,
                                float* ratios);
    /* row: in the row to preselect, out the chosen row from 1, 0 when cancelled.
     * The dialog fills itself through chooser_column_title / chooser_cell_text. */
    void (*guiChooseFromTable)(const char* title, const char* prompt, int32_t rows, int32_t columns,
                               int32_t unused, int32_t* row);
    /* Copies name and version, each NUL-terminated, into buffers of the
     * given capacities and returns their lengths (without the NUL). */
    void (*guiGetApplicationInfo)(char* name, int32_t name_capacity, int32_t* name_length, char* version,
                                  int32_t version_capacity, int32_t* version_length);
} VelmoCallbacks;

/* Registers the front end's callbacks (the table is copied; NULL entries
 * are skipped).  NULL clears the table. */
void velmo_set_callbacks(const VelmoCallbacks* table);

/* -------------------------------------------------------- entry points */

/* Pattern files.  add: 0 replaces the core's patterns, otherwise appends.
 * A non-empty listing names the core's listing file once the pattern has
 * been read (opened at its first write and appended to; only a regular
 * file that is not the pattern itself, never through a link). */
void open_pattern_file(const char* name, int32_t name_length, const char* listing, int32_t listing_length,
                       int32_t add, int32_t* error);
/* The patterns the core holds, the first being the current one: 0 when
 * there is none. */
int32_t pattern_count(void);
/* Empties the core's pattern list (New, a project without a pattern).  The
 * peak lists stay (clear_peaks); nothing is redrawn. */
void clear_patterns(void);
void get_pattern_limits(PatternLimits* limits);
/* The radiation a pattern is read with when its file states no wavelength
 * and nobody is asked (Å): Cu Kα1. */
double default_wavelength(void);
/* The current pattern's first wavelength (Å); default_wavelength() without
 * a pattern.  assumed (may be NULL) receives 1 when the pattern's file
 * stated no wavelength and nobody was asked, else 0. */
double pattern_wavelength(uint8_t* assumed);
/* The stored 2θ (degrees) of the first and the last point of the current
 * pattern's active range; both 0 without a pattern or points. */
void get_active_range(float* first_twotheta, float* last_twotheta);
/* The files the front end writes to a name the user chose: the core makes
 * their text (export_pattern, save_peaks) and keeps it until take_file_text
 * copies it out or the next one is made; the front end writes it there,
 * whole or not at all.  size receives the text's length in bytes (0 when
 * none is kept); status may be NULL and receives 0, or 1 when there is
 * nothing to write (the core has said why).
 * kind: 16 pdCIF (its data block named after the file name given), 17 XY
 * columns, 19 background XY columns; any other kind makes no text. */
void export_pattern(int32_t kind, const char* name, int32_t name_length, int64_t* size, int32_t* status);

/* Processing dialogs. */
void background_dialog_apply(BackgroundDialogRecord* record, int32_t mode);  /* VELMO_BACKGROUND_* */
void subtract_background(void);
void smooth_pattern(int32_t event, smoothing_settings* settings);  /* VELMO_SMOOTH_* */
void strip_kalpha2(void);
/* The work of a processing dialog's opening, kept under a number of the
 * caller's choosing: the current pattern (points, intensities, background
 * with its settings and points, flags), the current and the unfiltered peak
 * lists and the peak-search parameters.  restore puts it back as it was,
 * value for value, and redraws; it returns 1 when anything had changed, 0
 * when nothing had (or nothing is kept under the number).  changed answers,
 * without restoring anything, whether the work a project keeps (pattern,
 * peak list, peak-search conditions) differs from the kept one: 1 when it
 * does or the pattern is gone, 0 when not or nothing is kept under the
 * number.  forget drops it. */
void keep_work_state(int32_t slot);
int32_t restore_work_state(int32_t slot);
int32_t work_state_changed(int32_t slot);
void forget_work_state(int32_t slot);
/* event: VELMO_RANGE_*. */
void range_dialog_event(int32_t event, double* min_twotheta, double* max_twotheta);
/* event: VELMO_PEAKSEARCH_*. */
void peak_search_dialog_event(int32_t event, PeakSearchDialogRecord* record);
/* The conditions of the peak search in force, as VELMO_PEAKSEARCH_OPEN
 * reports them, without opening anything: nothing is searched or saved. */
void get_peak_search_conditions(PeakSearchDialogRecord* record);
void run_peak_search(void);

/* Peak table. */
int32_t peak_count(void);
void get_peaks(PeakRow* rows);
/* row_number and column from 1 (1 2θ, 2 d, 3 intensity, 4 FWHM). */
void peak_table_edited(PeakRow* row, int32_t row_number, int32_t column, int32_t* status);
/* rows from 0. */
void delete_peaks(const int32_t* rows, int32_t count);
void clear_peaks(void);
/* Installs peaks kept by the front end (a project) as the current list, in
 * ascending 2θ; the d-spacings are taken as given. */
void set_peaks_from_rows(const PeakRow* rows, int32_t count);
/* format: VELMO_PEAKS_*. */
void load_peaks(const char* name, int32_t name_length, int32_t format, int32_t* result);
/* format: VELMO_PEAKS_*; the text of the peak file, as export_pattern. */
void save_peaks(int32_t format, int64_t* size, int32_t* status);
/* Copies at most capacity bytes of the kept text into text and lets it go. */
void take_file_text(char* text, int64_t capacity);
double auto_twotheta_tolerance(void);

/* Search input: five arrays of peak_count floats. */
void get_search_peaks(float* d, float* d_tolerance, float* twotheta, float* intensity, float* fwhm,
                      double* wavelength, double twotheta_tolerance);

/* Project exchange.  get_dataset_arrays wants buffers of the sizes that
 * get_dataset_sizes gave (at least one element each).  radiation: the
 * pattern's VELMO_RADTYPE_*. */
void get_dataset_sizes(int32_t* number_of_points, int32_t* number_of_background, int32_t* number_of_wavelengths);
void get_dataset_arrays(float* twotheta, float* intensity, float* background, int32_t number_of_background,
                        uint8_t* has_background, uint8_t* background_subtracted, uint8_t* kalpha2_stripped,
                        float* step, float* wavelengths, float* ratios, int32_t number_of_wavelengths,
                        int32_t* radiation);
/* Every array comes with its own count; counts that do not agree (2θ and
 * intensities, a background of another length, ratios and wavelengths, more
 * than three wavelengths) are refused with status 1 and the core's patterns
 * stay as they were. */
void set_dataset_from_arrays(const float* twotheta, int32_t number_of_twotheta, const float* intensity,
                             int32_t number_of_intensity, const float* background, int32_t number_of_background,
                             uint8_t has_background, uint8_t background_subtracted, uint8_t kalpha2_stripped,
                             float step, const float* wavelengths, int32_t number_of_wavelengths,
                             const float* ratios, int32_t number_of_ratios, int32_t radiation,
                             const char* name, int32_t name_length, int32_t* status);
/* Whether number_of_points 2θ values and intensities kept by the front end
 * (a project) pass the checks every pattern file's points pass: finite
 * values, two points or more, 2θ within 0 to 180° and rising from the first
 * to the last, the stated wavelengths (up to three) within the limits of
 * get_pattern_limits.  status 0; or 1 with the reason, in the user's words,
 * in fault (at most capacity - 1 bytes, then NULs).  Nothing is shown and
 * nothing changes. */
void check_pattern_arrays(const float* twotheta, const float* intensity, int32_t number_of_points,
                          const float* wavelengths, int32_t number_of_wavelengths, char* fault, int32_t capacity,
                          int32_t* status);
/* Whether number_of_points intensities (or background values) kept by the
 * front end are within the bounds every pattern the core works with keeps
 * (max_points of get_pattern_limits, intensities of at most 1e15 in
 * magnitude): status 0; or 1 with the reason, in the user's words, in fault
 * (points from 1).  Nothing is shown and nothing changes. */
void check_pattern_bounds(const float* intensity, int32_t number_of_points, char* fault, int32_t capacity,
                          int32_t* status);
/* What the current pattern's background curve is made from: its settings
 * (as the background dialog exchanges them) and its anchor points, in
 * rising 2θ.  get wants room for background_point_count values in x and y.
 * set installs both on the current pattern without computing the curve;
 * settings no background is made from (a type outside 0 to 6, a count of
 * coefficients outside 1 to 36) or points that are not finite or not in
 * rising 2θ are refused with status 1, and nothing changes. */
int32_t background_point_count(void);
void get_background_source(BackgroundDialogRecord* settings, float* x, float* y, int32_t count);
void set_background_source(const BackgroundDialogRecord* settings, const float* x, const float* y, int32_t count,
                           int32_t* status);
/* The peak-search parameters in force.  set refuses values no search runs
 * with (a threshold outside 0 to 100, a half-window or polynomial order
 * below 1, values that are not finite) with status 1, and nothing changes. */
void get_peak_search_parameters(PeakSearchParameters* parameters);
void set_peak_search_parameters(const PeakSearchParameters* parameters, int32_t* status);
/* Report header.  wavelengths and ratios need room for 3 values; radiation
 * VELMO_RADTYPE_*. */
void get_report_info(char* name, int32_t capacity, int32_t* number_of_points, float* first_twotheta,
                     float* last_twotheta, float* step, uint8_t* background_subtracted,
                     uint8_t* kalpha2_stripped, int32_t* radiation, int32_t* number_of_wavelengths,
                     float* wavelengths, float* ratios);

/* Start-up. */
void startup_load(const RunFlags* flags, const char* pattern, int32_t pattern_length, const char* data_folder,
                  int32_t data_folder_length, int32_t* error);
void init_chemical_tables(const char* data_folder, int32_t data_folder_length, int32_t* error);
/* Names the core's listing file (see open_pattern_file); status 1 when it
 * is already known that it cannot be written.  An empty listing stops the
 * listing output. */
void name_listing_file(const char* listing, int32_t listing_length, const char* data_file,
                       int32_t data_file_length, int32_t* status);

/* Table chooser: column and row from 1; buffers of 81 bytes. */
void chooser_column_title(int32_t column, char* buffer);
void chooser_cell_text(int32_t row, int32_t column, char* buffer);

/* Curves and plot edits. */
int32_t get_curve_size(int32_t kind);
void get_curve_arrays(float* x, float* y, float* wavelength, int32_t kind);
/* Edits of plot_edit_at at a point of the plot (the numbers are the main
 * window's mouse actions of the same names). */
enum {
    VELMO_EDIT_ADD_BACKGROUND_POINT = 4, VELMO_EDIT_DELETE_BACKGROUND_POINT = 5, VELMO_EDIT_ADD_PEAK = 6,
    VELMO_EDIT_DELETE_PEAK = 7
};
void plot_edit_at(int32_t action, double x, double y, int32_t* status);
/* Redraws the core's curves in the peak view (the background, its anchor
 * points and the peaks shown), the axes fitted to the data: for a work the
 * front end has put in place (a project).  Nothing without a window. */
void redraw_peak_view(void);

/* Figure of merit of one card against the observed peaks (search-match). */
void compute_figure_of_merit(const double* card_twotheta, const double* card_intensity, int32_t card_count,
                             double* out1, double weight_position, double weight_intensity,
                             double weight_phases, double twotheta_tolerance, double* out2, double* out3,
                             double* out4, const double* observed_twotheta, const double* observed_intensity,
                             int32_t observed_count);

/* The card record of the database builder (CifCrystalInfo) and its entry
 * cif_to_card belong here as well; the builder reaches them through
 * bridge/cif_card.hpp (a C++ record). */

#ifdef __cplusplus
}
#endif

#endif /* VELMO_CORE_H */
