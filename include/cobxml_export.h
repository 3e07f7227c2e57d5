/* Export and calling-convention macros of libcobxml, used by cobxml.h. */
#ifndef COBXML_EXPORT_H
#define COBXML_EXPORT_H

/* Marks a function or data item of the library's dynamic interface; the
   library is built with hidden visibility, so nothing else is exported. */
#if defined(__GNUC__)
#define XD_EXPORT __attribute__((visibility("default")))
#else
#define XD_EXPORT
#endif

/* Callee-cleans-up convention of the XML PARSE wrapper: stdcall where the
   i386 ABI has it, the ordinary convention elsewhere. */
#if defined(__i386__) && defined(__GNUC__)
#define XD_STDCALL __attribute__((stdcall))
#else
#define XD_STDCALL
#endif

/* C linkage for the declarations between them when read by C++. */
#ifdef __cplusplus
#define XD_BEGIN_DECLS extern "C" {
#define XD_END_DECLS }
#else
#define XD_BEGIN_DECLS
#define XD_END_DECLS
#endif

#endif
