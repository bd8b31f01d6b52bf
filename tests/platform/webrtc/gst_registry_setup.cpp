// Makes the GStreamer registry that every test program then reads (the file
// GST_REGISTRY names), so that none of them spends its start scanning plug-ins.
#include <gst/gst.h>

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    return gst_element_factory_find("webrtcbin") ? 0 : 1;
}
