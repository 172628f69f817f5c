// A GIMP plug-in for the bridge's tests only: it stands where GIMP's progress
// bar stands. It installs a progress of its own, runs plug-in-nuvra under it
// and prints what the bridge reported ("driver progress start", "driver
// progress value 0.02"), so a batch can see the bridge's progress arrive.
#include <libgimp/gimp.h>

#include <cstdio>

namespace {

constexpr const char* kProcedure = "nuvra-test-progress-driver";

// libgimp declares these fields as non-const, while string literals are const.
gchar* Text(const char* s) { return const_cast<gchar*>(s); }

// A null message prints as empty, since printf's %s must not be given null.
void Start(const gchar* message, gboolean, gpointer) {
  std::fprintf(stderr, "driver progress start %s\n", message ? message : "");
}
void End(gpointer) { std::fprintf(stderr, "driver progress end\n"); }
void SetText(const gchar* message, gpointer) { std::fprintf(stderr, "driver progress text %s\n", message); }
void SetValue(gdouble value, gpointer) { std::fprintf(stderr, "driver progress value %.4f\n", value); }
void Pulse(gpointer) {}
guint32 Window(gpointer) { return 0; }

// GIMP calls this to learn the procedure. Run reads its parameters by their position here. The
// null menu label keeps the driver out of the menus.
void Query() {
  static GimpParamDef args[] = {
      {GIMP_PDB_INT32, Text("run-mode"), Text("Run mode")},
      {GIMP_PDB_IMAGE, Text("image"), Text("Input image")},
      {GIMP_PDB_DRAWABLE, Text("drawable"), Text("Input drawable")},
      {GIMP_PDB_STRING, Text("action-file"), Text("Passed to plug-in-nuvra")},
  };
  gimp_install_procedure(kProcedure, "Runs plug-in-nuvra under a progress of its own (tests)", "", "Nuvra",
                         "Nuvra", "2026", nullptr, "RGB*, GRAY*", GIMP_PLUGIN, G_N_ELEMENTS(args), 0, args,
                         nullptr);
}

void Run(const gchar*, gint nparams, const GimpParam* param, gint* nreturn, GimpParam** values) {
  // Static, because GIMP reads the results after Run has returned. They start as a calling error,
  // which is the answer when too few arguments come.
  static GimpParam results[1];
  *nreturn = 1;
  *values = results;
  results[0].type = GIMP_PDB_STATUS;
  results[0].data.d_status = GIMP_PDB_CALLING_ERROR;
  if (nparams < 4) return;
  GimpProgressVtable vtable = {};
  vtable.start = Start;
  vtable.end = End;
  vtable.set_text = SetText;
  vtable.set_value = SetValue;
  vtable.pulse = Pulse;
  vtable.get_window = Window;
  // Installed before the call below, so that progress made during it comes to the callbacks above.
  const gchar* callback = gimp_progress_install_vtable(&vtable, nullptr);
  gint n = 0;
  // The arguments go as pairs of type and value, closed by GIMP_PDB_END. The run is
  // non-interactive whatever mode the driver was given.
  GimpParam* r = gimp_run_procedure("plug-in-nuvra", &n, GIMP_PDB_INT32, GIMP_RUN_NONINTERACTIVE, GIMP_PDB_IMAGE,
                                    param[1].data.d_image, GIMP_PDB_DRAWABLE, param[2].data.d_drawable,
                                    GIMP_PDB_STRING, param[3].data.d_string, GIMP_PDB_END);
  // Copied out before the results are freed; an empty answer counts as an execution error.
  const GimpPDBStatusType status = n > 0 ? r[0].data.d_status : GIMP_PDB_EXECUTION_ERROR;
  std::fprintf(stderr, "driver status %d\n", int(status));
  gimp_destroy_params(r, n);
  // Only a progress that was really installed is removed.
  if (callback) gimp_progress_uninstall(callback);
  *nreturn = 1;
  *values = results;
  results[0].type = GIMP_PDB_STATUS;
  results[0].data.d_status = status;
}

}  // namespace

// The two nulls are the optional init and quit hooks.
const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

MAIN()
